#include "fuzz/fuzz_sandbox.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// The state files an input may lay out, by device path.
const std::set<std::string>& Allowed_Paths() {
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
  };
  return paths;
}

const std::set<std::string>& Failable_Commands() {
  static const std::set<std::string> commands = {
      "cp", "mv", "rm", "touch", "mount", "umount", "sync", "probe_bays"};
  return commands;
}

void Write_File(const std::string& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void Lay_Base() {
  const std::string root = Root();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  for (const char* dir : {"/etc", "/tmp", "/web", "/dev", "/sys/mtd1",
                          "/sys/mtd2", "/.sim/fail", "/.sim/flash/mtdblock0",
                          "/.sim/flash/mtdblock1"})
    fs::create_directories(root + dir);
  Write_File(root + "/dev/mtdblock0", "");
  Write_File(root + "/dev/mtdblock1", "");
}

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
    if (Failable_Commands().count(target))
      Write_File(root + "/.sim/fail/" + target, "");
    return;
  }
  if (directive == "bays") {
    Write_File(root + "/.sim/bays", operand);
    return;
  }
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

std::string Root() { return FUZZ_ROOT; }

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* path = std::getenv("PATH");
  std::string search = std::string(SIM_BIN) + ":" + TRACE_BIN + ":" +
                       (path ? path : "/usr/bin:/bin");
  setenv("PATH", search.c_str(), 1);
  setenv("SIM_ROOT", FUZZ_ROOT, 1);
}

std::vector<std::string> Lay_Out(const std::uint8_t* data, std::size_t size) {
  Init();
  Lay_Base();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  // Directive lines start with "@" at the start of the input or of a line.
  std::size_t at = 0;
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
    std::size_t blank = line.find(' ');
    std::string_view directive = line.substr(1, blank == std::string_view::npos
                                                    ? std::string_view::npos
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

int Run_Main(int (*main_function)(int, char**), const char* program,
             const std::vector<std::string>& args) {
  std::vector<std::string> texts;
  texts.emplace_back(program);
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  return main_function(static_cast<int>(texts.size()), argv.data());
}

void Require(const std::vector<std::string>& problems, const char* what) {
  if (problems.empty()) return;
  std::fflush(stdout);
  std::fprintf(stderr, "\n== broken promise after %s:\n", what);
  for (const std::string& problem : problems)
    std::fprintf(stderr, "  %s\n", problem.c_str());
  std::abort();
}

int Run_And_Check(int (*main_function)(int, char**), const char* program,
                  const std::vector<std::string>& args) {
  invariants::Snapshot before = invariants::Take_Snapshot(Root());
  int status = Run_Main(main_function, program, args);
  invariants::Snapshot after = invariants::Take_Snapshot(Root());
  Require(invariants::Check_Run(before, after, status), program);
  return status;
}

}  // namespace fuzz
