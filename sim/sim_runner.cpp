#include "sim/sim_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace {

// What `system` returns for a command that exited with `status`.
int Exited(int status) { return status << 8; }

std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A file name as the utilities quote it in their complaints.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

void Complain(const char* utility, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", utility, message.c_str());
}

int Complain_Errno(const char* utility, const std::string& what, int error) {
  Complain(utility, what + ": " + std::strerror(error));
  return Exited(1);
}

std::string Base_Name(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with one trailing "/" dropped, as the stand-ins take a
// mount point.
std::string Without_Slash(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

bool Is_Directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Read_Text(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes all of `size` bytes; false (errno set) when the file takes no
// more.
bool Write_All(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// The entries of a directory (none when it cannot be read).
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> entries;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
    entries.push_back(entry.path().string());
  return entries;
}

}  // namespace

SimRunner::SimRunner(std::string root, bool keep_logs)
    : root_(std::move(root)), state_(root_ + "/.sim"), keep_logs_(keep_logs) {}

void SimRunner::Make_Fail(const std::string& name, int call) {
  failing_[name] = call;
}

void SimRunner::Append(const std::string& file, const std::string& line) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << line << '\n';
}

bool SimRunner::Asked_To_Fail(const std::string& name) {
  // <root>/.sim/fail/NAME: every call, or, holding a number, only that one.
  const std::string fail = state_ + "/fail/" + name;
  struct stat info;
  if (stat(fail.c_str(), &info) == 0) {
    const std::string call = Read_Text(fail);
    if (call.find_first_not_of(" \n") == std::string::npos) return true;
    if (std::strtol(call.c_str(), nullptr, 10) == calls_[name]) return true;
  }
  auto failing = failing_.find(name);
  return failing != failing_.end() &&
         (failing->second == 0 || failing->second == calls_[name]);
}

int SimRunner::Run(const std::string& command) {
  // The program's own output first, as the appliance's runner does.
  std::fflush(stdout);
  commands_.push_back(command);
  const std::vector<std::string> words = Words(command);
  const std::string name = words.empty() ? "" : words[0];
  const bool stand_in = name == "mount" || name == "umount" || name == "sync" ||
                        name == "probe_bays";
  const bool traced =
      name == "cp" || name == "mv" || name == "rm" || name == "touch";
  if (!stand_in && !traced) {
    // The programs run a fixed set of commands; one the simulation does
    // not know means it no longer stands for the appliance.
    std::fprintf(stderr, "sim: not a command of the appliance: %s\n",
                 command.c_str());
    std::abort();
  }
  ++calls_[name];

  // The stand-ins make the simulation's state directory; the traced
  // utilities log and fail on request only where it exists.
  if (stand_in) fs::create_directories(state_);
  if (Is_Directory(state_)) {
    if (keep_logs_) {
      std::string line;
      for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
      Append(state_ + "/log", line);
    }
    if (name != "sync" && Asked_To_Fail(name)) {
      Complain(name.c_str(), "simulated failure");
      return Exited(1);
    }
  }

  if (name == "cp" && words.size() == 3) return Copy(words[1], words[2]);
  if (name == "mv" && words.size() == 3) return Move(words[1], words[2]);
  if (name == "rm" && words.size() == 2) return Remove(words[1]);
  if (name == "touch" && words.size() == 2) return Touch(words[1]);
  if (name == "sync") return 0;
  if (name == "mount") return Mount(words);
  if (name == "umount") return Umount(words);
  if (name == "probe_bays") return Probe_Bays();
  std::fprintf(stderr, "sim: not a form the programs run: %s\n",
               command.c_str());
  std::abort();
}

void SimRunner::Sleep(unsigned seconds) {
  seconds_waited_ += seconds;
  ++waits_;
  if (keep_logs_) Append(state_ + "/waits", "sleep " + std::to_string(seconds));
  const std::string held_for = Read_Text(state_ + "/lock_held_for");
  if (!held_for.empty() &&
      std::strtoul(held_for.c_str(), nullptr, 10) == waits_)
    unlink((root_ + "/tmp/write_mtd").c_str());
}

// cp SOURCE DESTINATION, as GNU cp does it without options.
int SimRunner::Copy(const std::string& source, const std::string& destination) {
  struct stat from;
  if (stat(source.c_str(), &from) != 0)
    return Complain_Errno("cp", "cannot stat " + Quoted(source), errno);
  if (S_ISDIR(from.st_mode)) {
    Complain("cp", "-r not specified; omitting directory " + Quoted(source));
    return Exited(1);
  }
  std::string target = destination;
  struct stat to;
  bool exists = stat(target.c_str(), &to) == 0;
  if (!exists && errno != ENOENT)
    return Complain_Errno("cp", "cannot stat " + Quoted(target), errno);
  if (exists && S_ISDIR(to.st_mode)) {
    target = destination + "/" + Base_Name(source);
    exists = stat(target.c_str(), &to) == 0;
    if (!exists && errno != ENOENT)
      return Complain_Errno("cp", "cannot stat " + Quoted(target), errno);
  }
  if (exists && S_ISDIR(to.st_mode)) {
    Complain("cp", "cannot overwrite directory " + Quoted(target) +
                       " with non-directory");
    return Exited(1);
  }
  if (exists && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
    Complain("cp",
             Quoted(source) + " and " + Quoted(target) + " are the same file");
    return Exited(1);
  }
  struct stat link;
  if (!exists && lstat(target.c_str(), &link) == 0) {
    Complain("cp", "not writing through dangling symlink " + Quoted(target));
    return Exited(1);
  }

  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return Complain_Errno(
        "cp", "cannot open " + Quoted(source) + " for reading", errno);
  int out = exists
                ? open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC)
                : open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                       from.st_mode & 07777);
  if (out < 0) {
    int error = errno;
    close(in);
    return Complain_Errno("cp",
                          exists
                              ? "cannot open " + Quoted(target) + " for writing"
                              : "cannot create regular file " + Quoted(target),
                          error);
  }
  // Block by block, as cp copies: on a full filesystem the file holds
  // what fitted when the copy stops.
  char block[32768];
  int status = 0;
  for (;;) {
    ssize_t got = read(in, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      status = Complain_Errno("cp", "error reading " + Quoted(source), errno);
      break;
    }
    if (got == 0) break;
    std::size_t size = static_cast<std::size_t>(got);
    std::size_t allowed = size < copy_budget_ ? size : copy_budget_;
    bool ok = Write_All(out, block, allowed);
    if (ok) copy_budget_ -= allowed;
    if (ok && allowed < size) {
      ok = false;
      errno = ENOSPC;
    }
    if (!ok) {
      status = Complain_Errno("cp", "error writing " + Quoted(target), errno);
      break;
    }
  }
  close(in);
  if (close(out) != 0 && status == 0)
    status = Complain_Errno("cp", "failed to close " + Quoted(target), errno);
  return status;
}

// mv SOURCE DESTINATION, as GNU mv does it without options.
int SimRunner::Move(const std::string& source, const std::string& destination) {
  struct stat from;
  if (lstat(source.c_str(), &from) != 0)
    return Complain_Errno("mv", "cannot stat " + Quoted(source), errno);
  std::string target = destination;
  if (Is_Directory(destination)) target = destination + "/" + Base_Name(source);
  struct stat to;
  if (lstat(target.c_str(), &to) == 0) {
    if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
      Complain("mv", Quoted(source) + " and " + Quoted(target) +
                         " are the same file");
      return Exited(1);
    }
    if (S_ISDIR(to.st_mode) && !S_ISDIR(from.st_mode)) {
      Complain("mv", "cannot overwrite directory " + Quoted(target) +
                         " with non-directory");
      return Exited(1);
    }
    if (!S_ISDIR(to.st_mode) && S_ISDIR(from.st_mode)) {
      Complain("mv", "cannot overwrite non-directory " + Quoted(target) +
                         " with directory " + Quoted(source));
      return Exited(1);
    }
  }
  if (rename(source.c_str(), target.c_str()) == 0) return 0;
  if (errno == EXDEV && S_ISREG(from.st_mode)) {
    // Across filesystems mv copies, then removes the source.
    std::error_code error;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    if (error)
      return Complain_Errno("mv", "error writing " + Quoted(target),
                            error.value());
    unlink(source.c_str());
    return 0;
  }
  return Complain_Errno(
      "mv", "cannot move " + Quoted(source) + " to " + Quoted(target), errno);
}

// rm PATH, as GNU rm does it without options.
int SimRunner::Remove(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0)
    return Complain_Errno("rm", "cannot remove " + Quoted(path), errno);
  if (S_ISDIR(info.st_mode))
    return Complain_Errno("rm", "cannot remove " + Quoted(path), EISDIR);
  if (unlink(path.c_str()) != 0)
    return Complain_Errno("rm", "cannot remove " + Quoted(path), errno);
  return 0;
}

// touch PATH, as GNU touch does it: create it when missing, else set its
// times; a directory is only given new times.
int SimRunner::Touch(const std::string& path) {
  int fd = open(path.c_str(),
                O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  int open_error = fd < 0 ? errno : 0;
  int set = fd >= 0 ? futimens(fd, nullptr)
                    : utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
  int set_error = errno;
  if (fd >= 0) close(fd);
  if (set == 0) return 0;
  if (open_error != 0)
    return Complain_Errno("touch", "cannot touch " + Quoted(path), open_error);
  return Complain_Errno("touch", "setting times of " + Quoted(path), set_error);
}

// Where the files stored on flash partition `device` are kept.
std::string SimRunner::Store_Of(const std::string& device) const {
  return state_ + "/flash/" + Base_Name(device);
}

// Where what mount point `dir` held is kept while a partition hides it.
std::string SimRunner::Hidden_Of(std::string dir) const {
  for (char& c : dir)
    if (c == '/') c = '_';
  return state_ + "/hidden/" + dir;
}

// The stand-in sim/mount: the mount point shows the files stored on the
// partition; what it held is kept aside until the partition is unmounted.
// A partition whose store is not a directory holds no filesystem.
int SimRunner::Mount(const std::vector<std::string>& words) {
  if (words.size() != 5 || words[1] != "-t" || words[2] != "minix") {
    Complain("mount", "only 'mount -t minix DEVICE DIR' is simulated");
    return Exited(1);
  }
  const std::string device = words[3];
  const std::string dir = Without_Slash(words[4]);
  struct stat info;
  if (stat(device.c_str(), &info) != 0) {
    Complain("mount", device + ": no such device");
    return Exited(32);
  }
  if (!Is_Directory(dir)) {
    Complain("mount", dir + ": mount point does not exist");
    return Exited(32);
  }
  const std::string mounts = state_ + "/mounts";
  std::istringstream lines(Read_Text(mounts));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(dir + " ", 0) == 0) {
      Complain("mount", dir + ": already mounted");
      return Exited(32);
    }
  }
  const std::string store = Store_Of(device);
  struct stat stored;
  if (lstat(store.c_str(), &stored) == 0 && !S_ISDIR(stored.st_mode)) {
    Complain("mount", dir + ": can't read superblock on " + device);
    return Exited(32);
  }
  const std::string hidden = Hidden_Of(dir);
  std::error_code ignored;
  fs::create_directories(store, ignored);
  fs::create_directories(hidden, ignored);
  for (const std::string& entry : Entries(dir)) Move(entry, hidden);
  fs::copy(store, dir,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks |
               fs::copy_options::overwrite_existing,
           ignored);
  Append(mounts, dir + " " + device);
  return 0;
}

// The stand-in sim/umount: what the mount point holds goes back to its
// partition, and the mount point shows its own entries again.
int SimRunner::Umount(const std::vector<std::string>& words) {
  if (words.size() != 2) {
    Complain("umount", "only 'umount DIR' is simulated");
    return Exited(1);
  }
  const std::string dir = Without_Slash(words[1]);
  const std::string mounts = state_ + "/mounts";
  std::istringstream lines(Read_Text(mounts));
  std::string device;
  std::string kept;
  bool mounted = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(dir + " ", 0) == 0) {
      if (!mounted) device = line.substr(line.find(' ') + 1);
      mounted = true;
    } else {
      kept += line + "\n";
    }
  }
  if (!mounted) {
    Complain("umount", dir + ": not mounted");
    return Exited(32);
  }
  const std::string store = Store_Of(device);
  const std::string hidden = Hidden_Of(dir);
  std::error_code ignored;
  fs::remove_all(store, ignored);
  fs::create_directories(store, ignored);
  fs::create_directories(hidden, ignored);
  for (const std::string& entry : Entries(dir)) Move(entry, store);
  for (const std::string& entry : Entries(hidden)) Move(entry, dir);
  std::ofstream(mounts, std::ios::binary | std::ios::trunc) << kept;
  return 0;
}

// The stand-in sim/probe_bays: a format marker for every bay that holds a
// disk (the letters in <root>/.sim/bays).
int SimRunner::Probe_Bays() {
  const std::string bays = Read_Text(state_ + "/bays");
  for (char bay : {'a', 'b', 'c', 'd'}) {
    if (bays.find(bay) == std::string::npos) continue;
    std::ofstream(root_ + "/tmp/web_format_dev_sd" + bay, std::ios::trunc);
  }
  return 0;
}
