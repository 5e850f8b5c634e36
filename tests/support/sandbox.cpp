#include "tests/support/sandbox.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string& OriginalPath() {
  static const std::string path = [] {
    const char* value = std::getenv("PATH");
    return std::string(value ? value : "/usr/bin:/bin");
  }();
  return path;
}

}  // namespace

std::string Sandbox::Root() { return std::string(TEST_SANDBOX) + "/root"; }

std::string Sandbox::At(const std::string& path) { return Root() + path; }

std::string Sandbox::Unrooted(std::string text) {
  const std::string root = Root();
  for (std::size_t at = text.find(root); at != std::string::npos;
       at = text.find(root, at))
    text.erase(at, root.size());
  return text;
}

void Sandbox::SetUp() {
  fs::remove_all(TEST_SANDBOX);
  for (const char* dir : {"/etc", "/tmp", "/web", "/dev", "/sys/mtd1",
                          "/sys/mtd2", "/.sim", "/.sim/fail"})
    fs::create_directories(At(dir));
  fs::create_directories(std::string(TEST_SANDBOX) + "/io");
  // The flash block devices: existence is all the simulation asks of them.
  Write("/dev/mtdblock0", "");
  Write("/dev/mtdblock1", "");
  fs::create_directories(At("/.sim/flash/mtdblock0"));
  fs::create_directories(At("/.sim/flash/mtdblock1"));

  setenv("SIM_ROOT", Root().c_str(), 1);
  std::string path = std::string(SIM_BIN) + ":" + TRACE_BIN + ":" +
                     OriginalPath();
  setenv("PATH", path.c_str(), 1);
}

void Sandbox::Write(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(At(path)).parent_path());
  std::ofstream out(At(path), std::ios::binary | std::ios::trunc);
  out << content;
}

std::optional<std::string> Sandbox::Read(const std::string& path) const {
  if (!fs::is_regular_file(At(path))) return std::nullopt;
  return Slurp(At(path));
}

bool Sandbox::Exists(const std::string& path) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(At(path), ignored));
}

void Sandbox::Remove(const std::string& path) { fs::remove_all(At(path)); }

void Sandbox::MakeDir(const std::string& path) {
  fs::create_directories(At(path));
}

void Sandbox::SetBays(const std::string& letters) {
  Write("/.sim/bays", letters);
}

std::optional<std::string> Sandbox::Flash(int partition,
                                          const std::string& name) const {
  return Read("/.sim/flash/mtdblock" + std::to_string(partition) + "/" + name);
}

void Sandbox::MakeCommandFail(const std::string& command) {
  Write("/.sim/fail/" + command, "");
}

std::vector<std::string> Sandbox::CommandLog() const {
  std::vector<std::string> lines;
  std::istringstream log(Unrooted(Read("/.sim/log").value_or("")));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

void Sandbox::ClearCommandLog() { Remove("/.sim/log"); }

pid_t Sandbox::Start(const std::string& program,
                     const std::vector<std::string>& args) {
  std::string binary = std::string(SANDBOXED_BIN) + "/" + program;
  std::string io = std::string(TEST_SANDBOX) + "/io/";
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int out = open((io + "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((io + "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
#ifdef TEST_EMULATOR
    // Cross builds: the sandboxed programs are target executables, which a
    // process under qemu-user cannot exec directly (the host has no
    // binfmt_misc entry for them), so they run as arguments of the
    // emulator: TEST_EMULATOR holds its command line, words split at blanks.
    std::vector<std::string> emulator;
    std::istringstream words(TEST_EMULATOR);
    for (std::string word; words >> word;) emulator.push_back(word);
    for (std::string& word : emulator) argv.push_back(word.data());
#endif
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

RunResult Sandbox::Finish(pid_t child) {
  RunResult result;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.status = -WTERMSIG(status);
  }
  std::string io = std::string(TEST_SANDBOX) + "/io/";
  result.out = Slurp(io + "out");
  result.err = Slurp(io + "err");
  return result;
}

RunResult Sandbox::Run(const std::string& program,
                       const std::vector<std::string>& args) {
  return Finish(Start(program, args));
}

void Sandbox::CaptureOutput() { ::testing::internal::CaptureStdout(); }

std::string Sandbox::CapturedOutput() {
  return ::testing::internal::GetCapturedStdout();
}
