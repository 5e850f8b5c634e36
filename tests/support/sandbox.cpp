/*
 * Implements the sandbox helpers: device paths map onto the TEST_SANDBOX root through At(),
 * simulation controls are plain files under /.sim, and programs run either in-process or as forked
 * executables. ResetSandbox has to come first, since it creates runner_ and sets SIM_ROOT and
 * PATH, which both run paths depend on. Run calls a program's main against runner_ with
 * descriptors 1 and 2 pointed at the io files. Start forks and execs the sandboxed binary with
 * those same files, and Finish collects its status. Every run truncates Io("out") and Io("err"),
 * so each run's output replaces the last one's.
 */
#include "tests/support/sandbox.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "diskledger/cli.h"
#include "mdqueue/cli.h"
#include "tablecheck/cli.h"
#include "tests/support/files.h"
#include "volplan/cli.h"

namespace fs = std::filesystem;

namespace {

const std::string& OriginalPath() {
  static const std::string path = [] {
    const char* value = std::getenv("PATH");
    return std::string(value ? value : "/usr/bin:/bin");
  }();
  return path;
}

using Main = int (*)(int, char**, CommandRunner&);

// An unknown name records a non-fatal test failure and yields nullptr. Run then returns a
// RunResult with status -1 and empty output.
Main Main_Of(const std::string& program) {
  if (program == "volplan") return Volplan_Main;
  if (program == "diskledger") return Diskledger_Main;
  if (program == "mdqueue") return Mdqueue_Main;
  // The checker runs no command: it takes no runner.
  if (program == "tablecheck")
    return [](int argc, char** argv, CommandRunner&) {
      return Tablecheck_Main(argc, argv);
    };
  ADD_FAILURE() << "no program " << program;
  return nullptr;
}

}  // namespace

std::string Sandbox::Root() { return std::string(TEST_SANDBOX) + "/root"; }

std::string Sandbox::Io(const std::string& name) {
  return std::string(TEST_SANDBOX) + "/io/" + name;
}

std::string Sandbox::At(const std::string& path) { return Root() + path; }

// The search resumes where the erase happened, so every occurrence goes: "<root>/etc <root>/tmp"
// becomes "/etc /tmp".
std::string Sandbox::Unrooted(std::string text) {
  const std::string root = Root();
  for (std::size_t at = text.find(root); at != std::string::npos;
       at = text.find(root, at))
    text.erase(at, root.size());
  return text;
}

void Sandbox::ResetSandbox() {
  // Removes everything under TEST_SANDBOX, not just the root, including io and any suite's own
  // directory beside it.
  fs::remove_all(TEST_SANDBOX);
  for (const char* dir : {"/etc", "/tmp", "/web", "/dev", "/sys/mtd1",
                          "/sys/mtd2", "/.sim", "/.sim/fail"})
    fs::create_directories(At(dir));
  fs::create_directories(std::string(TEST_SANDBOX) + "/io");
  // The flash block devices: existence is all the simulation asks of them.
  Write("/dev/mtdblock0", "");
  Write("/dev/mtdblock1", "");
  // Each partition's stored files live in these directories; LoseFilesystem replaces one with a
  // plain file.
  fs::create_directories(At("/.sim/flash/mtdblock0"));
  fs::create_directories(At("/.sim/flash/mtdblock1"));

  // A fresh SimRunner for each reset replaces the previous one and whatever state it held.
  runner_ = std::make_unique<SimRunner>(Root(), /*keep_logs=*/true);
  setenv("SIM_ROOT", Root().c_str(), 1);
  std::string path =
      std::string(SIM_BIN) + ":" + TRACE_BIN + ":" + OriginalPath();
  setenv("PATH", path.c_str(), 1);
  // Called last, so a fixture's files land on the freshly laid-out root and are not wiped.
  Populate();
}

void Sandbox::Write(const std::string& path, const std::string& content) {
  Put_File(At(path), content);
}

std::optional<std::string> Sandbox::Read(const std::string& path) const {
  // Directories and dangling symlinks read as nullopt rather than throwing.
  if (!fs::is_regular_file(At(path))) return std::nullopt;
  return Get_File(At(path));
}

bool Sandbox::Exists(const std::string& path) const {
  std::error_code ignored;
  // symlink_status does not follow the link, so a dangling symlink from PutInTheWay counts as
  // existing. The error_code turns a missing path into false instead of an exception.
  return fs::exists(fs::symlink_status(At(path), ignored));
}

void Sandbox::Remove(const std::string& path) { fs::remove_all(At(path)); }

void Sandbox::MakeDir(const std::string& path) {
  fs::create_directories(At(path));
}

void Sandbox::PutInTheWay(const std::string& path, bool directory) {
  Remove(path);
  if (directory)
    MakeDir(path);
  else
    fs::create_symlink(At("/nowhere/at/all"), At(path));
}

void Sandbox::SetBays(const std::string& letters) {
  Write("/.sim/bays", letters);
}

std::optional<std::string> Sandbox::Flash(int partition,
                                          const std::string& name) const {
  return Read("/.sim/flash/mtdblock" + std::to_string(partition) + "/" + name);
}

void Sandbox::LoseFilesystem(int partition) {
  const std::string store = "/.sim/flash/mtdblock" + std::to_string(partition);
  Remove(store);
  Write(store, "no filesystem\n");
}

void Sandbox::MakeCommandFail(const std::string& command, int call) {
  // A call of 0 or below writes an empty file, meaning every call fails. MakeCommandFail("mount",
  // 2) writes "2\n".
  Write("/.sim/fail/" + command, call > 0 ? std::to_string(call) + "\n" : "");
}

void Sandbox::HoldLockFor(int waits) {
  // Holding the lock means the lock file exists and /.sim/lock_held_for gives the count: 3 writes
  // "3\n".
  Write("/tmp/write_mtd", "");
  Write("/.sim/lock_held_for", std::to_string(waits) + "\n");
}

std::map<std::string, std::string> Sandbox::Tree() const {
  std::map<std::string, std::string> tree;
  const std::string root = Root();
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(root)) {
    // Keeps the leading "/", so keys read as device paths such as "/etc/raidtab2web".
    const std::string path = entry.path().string().substr(root.size());
    // The symlink test comes first, so a dangling link is reported by its target and never reaches
    // Get_File.
    if (entry.is_symlink())
      tree[path] = "symlink to " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      tree[path] = "directory";
    else
      tree[path] = "file: " + Get_File(entry.path().string());
  }
  return tree;
}

std::vector<std::string> Sandbox::Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each line end and still returns a last line that lacks one: "a\n\nb" gives "a",
  // "", "b", and "" gives no lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Sandbox::CommandLog() const {
  // A missing log reads as empty, giving no entries.
  return Lines(Unrooted(Read("/.sim/log").value_or("")));
}

std::vector<std::string> Sandbox::Waits() const {
  return Lines(Read("/.sim/waits").value_or(""));
}

void Sandbox::ClearCommandLog() { Remove("/.sim/log"); }

RunResult Sandbox::Run(const std::string& program,
                       const std::vector<std::string>& args) {
  RunResult result;
  Main main_function = Main_Of(program);
  if (main_function == nullptr) return result;
  std::vector<std::string> texts = {program};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The argv pointers point into texts, which must outlive the call to main below.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  // The run's standard output and error go to files, as a process's
  // would; so it can run in a child of the test (a full filesystem) too.
  std::fflush(nullptr);
  int saved_out = dup(1);
  int saved_err = dup(2);
  int out = open(Io("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(Io("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  result.status =
      main_function(static_cast<int>(texts.size()), argv.data(), *runner_);
  // Flushes again, so the program's buffered stdio output reaches the files before descriptors 1
  // and 2 are restored.
  std::fflush(nullptr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  result.out = Get_File(Io("out"));
  result.err = Get_File(Io("err"));
  return result;
}

pid_t Sandbox::Start(const std::string& program,
                     const std::vector<std::string>& args) {
  std::string binary = std::string(SANDBOXED_BIN) + "/" + program;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int out = open(Io("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(Io("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    // Exit status 126 marks a child that could not set up its streams, before any exec.
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Nothing sleeps: the waits go to the simulated appliance. The
    // sanitizers' runtime must then allow a library before it.
    std::string asan = "verify_asan_link_order=0";
    // Appends to any options the test run already has instead of replacing them.
    if (const char* options = std::getenv("ASAN_OPTIONS"))
      asan = std::string(options) + ":" + asan;
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    const std::string preload = std::string("LD_PRELOAD=") + SIM_SLEEP_PRELOAD;
    std::vector<char*> argv;
#ifdef TEST_EMULATOR
    // Cross builds: the sandboxed programs are target executables, which a
    // process under qemu-user cannot exec directly (the host has no
    // binfmt_misc entry for them), so they run as arguments of the
    // emulator: TEST_EMULATOR holds its command line, words split at
    // blanks. The preload is the target's: the emulator hands it to the
    // program alone (-E), not to itself.
    std::vector<std::string> emulator;
    // The emulator's command line is split at whitespace, then "-E" and the preload setting are
    // appended, so the program's path follows as the emulator's argument.
    std::istringstream words(TEST_EMULATOR);
    for (std::string word; words >> word;) emulator.push_back(word);
    emulator.push_back("-E");
    emulator.push_back(preload);
    for (std::string& word : emulator) argv.push_back(word.data());
#else
    // putenv stores the pointer itself, so preload's buffer must stay alive until execvp, which it
    // does within this scope.
    putenv(const_cast<char*>(preload.c_str()));
#endif
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // execvp searches PATH for argv[0]: the emulator's name in cross builds, otherwise the
    // absolute binary path. 127 below marks an exec that failed.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent gets the child's pid, or -1 if fork failed; Finish treats that as no child.
  return child;
}

RunResult Sandbox::Finish(pid_t child) {
  RunResult result;
  int status = 0;
  // Without a child to wait for, status stays -1 but the io files are still read back.
  if (child > 0 && waitpid(child, &status, 0) == child) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    // A signal death becomes its negated number: SIGKILL gives -9.
    if (WIFSIGNALED(status)) result.status = -WTERMSIG(status);
  }
  result.out = Get_File(Io("out"));
  result.err = Get_File(Io("err"));
  return result;
}

RunResult Sandbox::RunExecutable(const std::string& program,
                                 const std::vector<std::string>& args) {
  return Finish(Start(program, args));
}

void Sandbox::CaptureOutput() {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
}

std::string Sandbox::CapturedOutput() {
  // Standard error is stored here, so CapturedErrors holds the right text only after this call.
  captured_errors_ = ::testing::internal::GetCapturedStderr();
  return ::testing::internal::GetCapturedStdout();
}
