/*
 * Runs test code against a full filesystem and checks the invariants afterwards.
 * RunOnFullFilesystem first copies the target directory to a stash. It then forks a child, which
 * enters a private mount namespace, mounts a small tmpfs over the directory, reseeds it from the
 * stash, fills it and runs the body. The child copies what the body left to an "after" directory,
 * and the parent puts that copy in place of the directory. The skip reason, the status and the
 * program output cross between the processes only as files under Io().
 */
#include "tests/support/fault_sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Room on the small filesystem: enough for every state file a test lays
// out, and filled to the last byte before the body runs.
constexpr char kFilesystemOptions[] = "size=256k,mode=1777";

// Symlinks are copied as links rather than followed, and existing files are overwritten so seeding
// over a directory works.
constexpr auto kCopy = fs::copy_options::recursive |
                       fs::copy_options::copy_symlinks |
                       fs::copy_options::overwrite_existing;

// Writes zeros into `file` until the filesystem has no byte left.
void Fill_Up(const std::string& file) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  static const char block[4096] = {};
  // Whole blocks first, then single bytes, so the last few bytes that cannot take a full block are
  // used up too.
  while (write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block)) {
  }
  while (write(fd, block, 1) == 1) {
  }
  close(fd);
}

}  // namespace

void FaultSandbox::ExpectPromisesKept(const invariants::Snapshot& before,
                                      int status) {
  std::vector<std::string> problems =
      invariants::Check_Run(before, Snapshot(), status);
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

std::optional<int> FaultSandbox::RunOnFullFilesystem(
    const std::string& device_dir, const std::function<int()>& body,
    std::string& skip_reason) {
  const std::string target = At(device_dir);
  const std::string stash = std::string(TEST_SANDBOX) + "/stash";
  const std::string after = std::string(TEST_SANDBOX) + "/after";
  // Old stash, after, skip and status files are cleared so nothing from an earlier run is read as
  // this run's result.
  fs::remove_all(stash);
  fs::remove_all(after);
  fs::create_directories(after);
  fs::copy(target, stash, kCopy);
  fs::remove(Io("skip"));
  fs::remove(Io("status"));

  // Buffered output is flushed before fork so that the parent and the child do not both write it.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    auto give_up = [&](const char* step) {
      Put_File(Io("skip"), std::string(step) +
                               " failed: " + std::strerror(errno) +
                               " (a private mount namespace needs root or "
                               "CAP_SYS_ADMIN)");
      // Exit code 77 together with the skip file is what the parent reads as a skip.
      _exit(77);
    };
    if (unshare(CLONE_NEWNS) != 0) give_up("unshare(CLONE_NEWNS)");
    // Without recursive private propagation the tmpfs mount could show up in the parent's view of
    // the directory.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      give_up("making the mounts private");
    // From here the child sees an empty tmpfs at the target, which is why the stash was copied
    // first.
    if (mount("tmpfs", target.c_str(), "tmpfs", 0, kFilesystemOptions) != 0)
      give_up("mounting a small tmpfs");
    std::error_code error;
    fs::copy(stash, target, kCopy, error);
    if (error) {
      // The give_up message then reports the copy's own error.
      errno = error.value();
      give_up("seeding the small tmpfs");
    }
    const std::string filler = target + "/.filler";
    Fill_Up(filler);
    int status = body();
    // The filler is removed so that it is not copied back into the real directory.
    fs::remove(filler);
    fs::copy(target, after, kCopy, error);
    Put_File(Io("status"), std::to_string(status));
    _exit(0);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 77 &&
      fs::exists(Io("skip"))) {
    skip_reason = Get_File(Io("skip"));
    return std::nullopt;
  }
  // What the body left on the small filesystem replaces the directory.
  fs::remove_all(target);
  fs::create_directories(target);
  fs::copy(after, target, kCopy);
  std::string status = Get_File(Io("status"));
  // A child that crashed or died before writing its status leaves no status file, so Get_File
  // returns empty.
  if (status.empty()) {
    ADD_FAILURE() << "the full-filesystem child ended without a status";
    return -1;
  }
  return std::stoi(status);
}

std::optional<RunResult> FaultSandbox::RunProgramOnFullFilesystem(
    const std::string& device_dir, const std::string& program,
    const std::vector<std::string>& args, std::string& skip_reason,
    bool executable) {
  std::optional<int> status = RunOnFullFilesystem(
      device_dir,
      [&] { return RunEitherWay(executable, program, args).status; },
      skip_reason);
  if (!status) return std::nullopt;
  RunResult run;
  run.status = *status;
  // These files are read only after the child has ended.
  run.out = Get_File(Io("out"));
  run.err = Get_File(Io("err"));
  return run;
}

std::string FaultSandbox::Noise(int size, int step, int offset) {
  std::string noise;
  // Byte i is (i*step+offset) mod 256; for example, size 4, step 100 and offset 10 give 10, 110,
  // 210, 54.
  for (int i = 0; i < size; ++i)
    noise += static_cast<char>((i * step + offset) % 256);
  return noise;
}
