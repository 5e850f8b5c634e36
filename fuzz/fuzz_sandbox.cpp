/*
 * Turns one fuzz input into a fresh sandbox in the process's own temporary directory and runs a
 * program's main in-process against it. Lay_Out wipes the directory, lays the base tree, makes a
 * new SimRunner and applies the input's directive lines, collecting the command line.
 * Run_And_Check then calls the main with that runner, snapshots the tree before and after, and
 * aborts through Require when Check_Run reports problems. Runner() is usable only after Lay_Out
 * has made the runner for the current input.
 */
#include "fuzz/fuzz_sandbox.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// The state files an input may lay out, by device path.
const std::set<std::string>& Allowed_Paths() {
  // Operands are matched exactly, and file, dir and link directives on any other path do nothing;
  // a path is taken under Root(), so "/tmp/dsk_mapping" lands at "./tmp/dsk_mapping".
  static const std::set<std::string> paths = {
      "/etc/raidtab2web",
      "/tmp/raidtab2web",
      "/tmp/web_format_dev",
      "/tmp/web_format_dev_sda",
      "/tmp/web_format_dev_sdb",
      "/tmp/web_format_dev_sdc",
      "/tmp/web_format_dev_sdd",
      "/web/hddok_a",
      "/web/hddok_b",
      "/web/hddok_c",
      "/web/hddok_d",
      "/tmp/web_wait_format_list",
      "/tmp/web_wait_format_2ndlist",
      "/tmp/dsk_mapping",
      "/tmp/web_diskledger",
      "/tmp/web_diskledger_temp",
      "/tmp/format_disk_result_list.log",
      "/tmp/create_raid",
      "/tmp/create_raid_tmp",
      "/tmp/create_raid.bak",
      "/tmp/pls_sync_0",
      "/tmp/pls_sync_1",
      "/tmp/pls_sync_2",
      "/tmp/pls_sync_3",
      "/tmp/write_mtd",
  };
  return paths;
}

// A fail directive naming any other command is dropped without a word.
const std::set<std::string>& Failable_Commands() {
  static const std::set<std::string> commands = {
      "cp", "mv", "rm", "touch", "mount", "umount", "probe_bays"};
  return commands;
}

// Empty until the first Lay_Out, which replaces it for each input, so failures and copy limits set
// by one input do not reach the next.
std::unique_ptr<SimRunner>& Current_Runner() {
  static std::unique_ptr<SimRunner> runner;
  return runner;
}

}  // namespace

// Moves the process into a new temporary directory of its own, removed
// again when the process ends.
void Enter_Own_Directory() {
  // Kept static for the exit handler; LLVMFuzzerInitialize and every Lay_Out call this, and only
  // the first call makes a directory.
  static std::string own;
  if (!own.empty()) return;
  std::string pattern =
      (fs::temp_directory_path() / "fuzz-root-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside pattern itself, so pattern names the new directory
  // afterwards; without a working directory of its own the run cannot go on.
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("fuzz: cannot make its own root directory");
    std::abort();
  }
  own = pattern;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(own, ignored);
  });
}

namespace {

// Creates or truncates the file as raw bytes; a failed open or write goes unnoticed.
void Write_File(const std::string& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Empties the root and rebuilds the same base tree and two empty device files, so each input
// starts from the same state whatever the previous one left.
void Lay_Base() {
  const std::string root = Root();
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, ignored))
    fs::remove_all(entry.path(), ignored);
  for (const char* dir :
       {"/etc", "/tmp", "/web", "/dev", "/sys/mtd1", "/sys/mtd2",
        "/.sim/flash/mtdblock0", "/.sim/flash/mtdblock1"})
    fs::create_directories(root + dir);
  Write_File(root + "/dev/mtdblock0", "");
  Write_File(root + "/dev/mtdblock1", "");
}

// Directives arg, fail, full, bays and unlock act on the operand; for any other name on an allowed
// path, what is there is removed, then file writes the content, dir makes a directory, link makes
// a link, and an unknown name leaves the path removed.
void Apply(std::string_view directive, std::string_view operand,
           std::string_view content, std::vector<std::string>& args) {
  const std::string root = Root();
  std::string target(operand);
  if (directive == "arg") {
    // An argument is C text: it ends at a zero byte.
    args.emplace_back(operand.substr(0, operand.find('\0')));
    return;
  }
  if (directive == "fail") {
    // From "cp 3" the command is "cp" and the call "3"; "cp" alone gives an empty call, which atoi
    // reads as 0, as it does any non-number.
    std::string_view name = operand.substr(0, operand.find(' '));
    std::string_view call =
        name.size() < operand.size() ? operand.substr(name.size() + 1) : "";
    if (Failable_Commands().count(std::string(name)))
      Runner().Make_Fail(std::string(name),
                         std::atoi(std::string(call).c_str()));
    return;
  }
  if (directive == "full") {
    // A non-number operand reads as 0.
    Runner().Limit_Copy_Bytes(std::strtoul(target.c_str(), nullptr, 10));
    return;
  }
  if (directive == "bays") {
    Write_File(root + "/.sim/bays", operand);
    return;
  }
  if (directive == "unlock") {
    Write_File(root + "/.sim/lock_held_for", operand);
    return;
  }
  // Removing first lets a later directive on the same path replace a file, directory or link laid
  // earlier.
  if (!Allowed_Paths().count(target)) return;
  std::error_code ignored;
  fs::remove_all(root + target, ignored);
  if (directive == "file")
    Write_File(root + target, content);
  else if (directive == "dir")
    fs::create_directories(root + target, ignored);
  else if (directive == "link")
    fs::create_symlink(root + "/nowhere/at/all", root + target, ignored);
}

}  // namespace

// Relative to the working directory, which Enter_Own_Directory has made the process's own.
std::string Root() { return "."; }

SimRunner& Runner() { return *Current_Runner(); }

std::vector<std::string> Lay_Out(const std::uint8_t* data, std::size_t size) {
  Enter_Own_Directory();
  Lay_Base();
  // Made before any directive is applied, since fail and full go through Runner().
  Current_Runner() = std::make_unique<SimRunner>(Root(), /*keep_logs=*/false);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  // Directive lines start with "@" at the start of the input or of a line.
  std::size_t at = 0;
  // Text before the first directive is skipped; an input with no "\n@" at all yields no arguments
  // and only the base tree.
  if (input.empty() || input[0] != '@') {
    std::size_t next = input.find("\n@");
    if (next == std::string_view::npos) return args;
    at = next + 1;
  }
  while (at < input.size()) {
    std::size_t line_end = input.find('\n', at);
    std::string_view line = input.substr(at, line_end == std::string_view::npos
                                                 ? std::string_view::npos
                                                 : line_end - at);
    // The directive is the text after "@" up to the first space; the operand is the rest of the
    // line, spaces included, so "@arg a b" makes the one argument "a b".
    std::size_t blank = line.find(' ');
    std::string_view directive =
        line.substr(1, blank == std::string_view::npos ? std::string_view::npos
                                                       : blank - 1);
    std::string_view operand =
        blank == std::string_view::npos ? "" : line.substr(blank + 1);
    std::string_view content;
    std::size_t next = std::string_view::npos;
    if (line_end != std::string_view::npos) {
      // The content runs up to and with the line end before the next
      // directive (so only the last file of an input can lack a final line
      // end); a directive right on the next line leaves it empty.
      next = input.find("\n@", line_end);
      // Example: in "@file /tmp/x\nab\n@arg y" the content is "ab\n"; in "@arg x\n@arg y" the
      // "\n@" is found at the line end itself, so the content stays empty.
      if (next == std::string_view::npos)
        content = input.substr(line_end + 1);
      else if (next > line_end)
        content = input.substr(line_end + 1, next - line_end);
    }
    Apply(directive, operand, content, args);
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  return args;
}

// argv[0] is the program name and the array ends with a null pointer; the pointers stay valid
// because texts is not changed after they are taken.
int Run_Main(Main main_function, const char* program,
             const std::vector<std::string>& args) {
  std::vector<std::string> texts;
  texts.emplace_back(program);
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  return main_function(static_cast<int>(texts.size()), argv.data(), Runner());
}

void Require(const std::vector<std::string>& problems, const char* what) {
  if (problems.empty()) return;
  // The program's own output is flushed first so it stays ahead of the report; abort makes
  // libFuzzer keep the input as a crash.
  std::fflush(stdout);
  std::fprintf(stderr, "\n== broken promise after %s:\n", what);
  for (const std::string& problem : problems)
    std::fprintf(stderr, "  %s\n", problem.c_str());
  std::abort();
}

int Run_And_Check(Main main_function, const char* program,
                  const std::vector<std::string>& args) {
  // Both snapshots already hold everything Lay_Out laid, so Check_Run compares only what the run
  // itself did.
  invariants::Snapshot before = invariants::Take_Snapshot(Root());
  int status = Run_Main(main_function, program, args);
  invariants::Snapshot after = invariants::Take_Snapshot(Root());
  Require(invariants::Check_Run(before, after, status), program);
  return status;
}

}  // namespace fuzz

// libFuzzer calls this before it reads its command line: the paths there
// (corpus directories, dictionary, artifact prefix) are made absolute
// first, since the process then works in its own directory, and crash
// inputs are kept where the process was started unless said otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Static because libFuzzer keeps using the argv it gets back after this returns.
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  const std::string start = fs::current_path().string() + "/";
  auto absolute = [&start](const std::string& path) {
    return path.empty() || path[0] == '/' ? path : start + path;
  };
  bool artifact_prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    // Positional arguments after the program name, such as corpus directories, are made absolute
    // against the starting directory; other flags are left as they are.
    if (i > 0 && !arg.empty() && arg[0] != '-') arg = absolute(arg);
    for (const char* flag : {"-dict=", "-artifact_prefix=",
                             "-exact_artifact_path=", "-features_dir="}) {
      const std::string prefix = flag;
      if (arg.compare(0, prefix.size(), prefix) == 0)
        arg = prefix + absolute(arg.substr(prefix.size()));
    }
    artifact_prefix = artifact_prefix || arg.rfind("-artifact_prefix=", 0) == 0;
    texts.push_back(arg);
  }
  // start ends in "/", so crash files land in the starting directory.
  if (!artifact_prefix) texts.push_back("-artifact_prefix=" + start);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(texts.size());
  *argv = pointers.data();
  // Only after every path is made absolute, since this changes the working directory.
  fuzz::Enter_Own_Directory();
  return 0;
}
