// Power-cut images of the appliance's flash, taken inside the emulated
// appliance while a command runs (target/powercut.sh builds it for armhf).
//
//   cutsnap LOG LABEL MEAN_US SEED [--keep DIR] -- PROGRAM ARGS...
//
// Runs PROGRAM and, while it runs, copies both flash partitions whole from
// the MTD character devices /dev/mtd0 and /dev/mtd1 at random instants
// (a sleep of 0 to 2*MEAN_US microseconds between copies). Each copy is
// what a power cut at that instant would leave: nandsim's pages are read
// directly, below the page cache and below mtdblock's erase-block cache.
// One copy is also taken just before PROGRAM starts and one after it ends.
//
// Why a copy is one instant: the sampler runs at real-time priority
// (SCHED_FIFO) on the guest's only CPU. The commit's processes and the
// kernel threads that write the flash for them (mtdblock's work queue,
// writeback) are normal tasks, which cannot run while the sampler is
// runnable. A small read first waits for any flash operation that a
// preempted writer is in the middle of (they all hold the NAND chip's
// lock); then both partitions are read back to back. The sampler's
// context-switch counts before and after prove that it did not sleep or
// get preempted in between; a copy for which they changed is counted as
// discarded and not used.
//
// LOG gets one record per copy, appended:
//   <kind> LABEL SEQ WALL_US OWN_US ATOMIC LOCK NBLOCKS COMMAND...
// followed by NBLOCKS times "PART BLOCK\n" and the erase block's bytes:
// the blocks that differ from the copy before (the first copy of a boot
// holds them all). kind is before, cut, after or discarded; WALL_US is
// the time since PROGRAM started, OWN_US the same less the sampler's own
// CPU time (how far the command itself had got); LOCK is 1 when the flash
// write lock /tmp/write_mtd existed; COMMAND is the command line of
// PROGRAM's deepest descendant at that instant ("name=X" when only its
// process name X is known, "?" when neither is). A last line
// "end LABEL STATUS" gives PROGRAM's exit status.
//
// --keep DIR stores every distinct copy taken while PROGRAM ran in which
// the second partition is neither as before nor as after, as DIR/NNN.img
// in the order taken (both partitions, 2 MiB): a second partition cut
// short, for the cuts in a row.
#include <dirent.h>
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kDevices[2] = {"/dev/mtd0", "/dev/mtd1"};
constexpr const char* kLastState = "/run/cutsnap.last";
constexpr const char* kFlashLock = "/tmp/write_mtd";

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "cutsnap: %s\n", message.c_str());
  std::exit(2);
}

std::int64_t Micros(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

struct Flash {
  int fd[2];
  std::size_t size;        // of one partition
  std::size_t erase_size;  // of one erase block
};

Flash Open_Flash() {
  Flash flash;
  for (int part = 0; part < 2; ++part) {
    flash.fd[part] = open(kDevices[part], O_RDONLY);
    if (flash.fd[part] < 0) Die(std::string("cannot open ") + kDevices[part]);
    mtd_info_user info;
    if (ioctl(flash.fd[part], MEMGETINFO, &info) != 0) Die("MEMGETINFO");
    // Raw reads: the data as stored, without ECC work on every page.
    if (ioctl(flash.fd[part], MTDFILEMODE, MTD_FILE_MODE_RAW) != 0)
      Die("MTDFILEMODE");
    if (part == 0) {
      flash.size = info.size;
      flash.erase_size = info.erasesize;
    } else if (info.size != flash.size || info.erasesize != flash.erase_size) {
      Die("the two partitions differ in size");
    }
  }
  return flash;
}

bool Read_Whole(int fd, unsigned char* into, std::size_t size) {
  // One read() call: the driver reads the whole partition under the chip
  // lock when it can allocate the buffer; smaller pieces are fine too, as
  // the sampler does not let anyone else run in between.
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, into + done, size - done, static_cast<off_t>(done));
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

long Switches() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// A process below PROGRAM: its pid and its name as /proc/PID/stat gives it.
struct Process {
  pid_t pid;
  std::string name;
};

// The deepest descendant of `root` (PROGRAM itself when it has no child).
// Reads only /proc/PID/stat, which does not wait for the process.
Process Deepest_Descendant(pid_t root) {
  std::map<pid_t, std::pair<pid_t, std::string>> processes;  // parent, name
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      char path[64], stat[512];
      std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
      int fd = open(path, O_RDONLY);
      if (fd < 0) continue;
      ssize_t got = read(fd, stat, sizeof stat - 1);
      close(fd);
      if (got <= 0) continue;
      stat[got] = '\0';
      const char* open_paren = std::strchr(stat, '(');
      const char* close_paren = std::strrchr(stat, ')');
      int ppid = 0;
      if (open_paren && close_paren > open_paren &&
          std::sscanf(close_paren + 1, " %*c %d", &ppid) == 1)
        processes[pid] = {ppid, std::string(open_paren + 1, close_paren)};
    }
    closedir(proc);
  }
  Process deepest{root, "?"};
  int deepest_depth = -1;
  for (const auto& [pid, process] : processes) {
    int depth = 0;
    pid_t up = pid;
    while (up != root && depth < 16) {
      auto found = processes.find(up);
      if (found == processes.end()) break;
      up = found->second.first;
      ++depth;
    }
    if (up == root && depth > deepest_depth) {
      deepest = {pid, process.second};
      deepest_depth = depth;
    }
  }
  return deepest;
}

// The command line of `pid`, "sh -c X" read as X. Reading it can wait for
// the process (its memory map), unlike Deepest_Descendant.
std::string Command_Line(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/cmdline", pid);
  std::string line;
  int fd = open(path, O_RDONLY);
  if (fd >= 0) {
    char buffer[512];
    ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    for (ssize_t i = 0; i < got; ++i) line += buffer[i] ? buffer[i] : ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.rfind("sh -c ", 0) == 0) line.erase(0, 6);
  return line.empty() ? "?" : line;
}

class Sampler {
 public:
  Sampler(const char* log_path, std::string label)
      : flash_(Open_Flash()), label_(std::move(label)) {
    const std::size_t both = 2 * flash_.size;
    now_.assign(both, 0);
    previous_.assign(both, 0);
    before_.assign(both, 0);
    log_ = std::fopen(log_path, "ab");
    if (!log_) Die(std::string("cannot open ") + log_path);
    // The previous boot-wide state, so that every record holds only what
    // changed; the first copy of a boot holds every block.
    if (std::FILE* last = std::fopen(kLastState, "rb")) {
      have_previous_ = std::fread(previous_.data(), 1, both, last) == both;
      std::fclose(last);
    }
  }

  // Copies both partitions at one instant; false when the instant could
  // not be proved (the copy is then discarded).
  bool Copy() {
    unsigned char probe[512];
    // Waits here, not in between, for a writer holding the chip.
    if (pread(flash_.fd[0], probe, sizeof probe, 0) < 0) Die("probe read");
    const long switches = Switches();
    for (int part = 0; part < 2; ++part)
      if (!Read_Whole(flash_.fd[part], &now_[part * flash_.size], flash_.size))
        Die(std::string("cannot read ") + kDevices[part]);
    const bool one_instant = Switches() == switches;
    // What was going on at that instant, known only as long as nothing else
    // ran since: the command line, else the process name, else "?".
    lock_ = access(kFlashLock, F_OK) == 0;
    command_ = "-";
    if (child_ > 0 && !child_ended_) {
      const Process running = Deepest_Descendant(child_);
      command_ = "?";
      if (Switches() == switches) {
        command_ = Command_Line(running.pid);
        if (Switches() != switches) command_ = "name=" + running.name;
      }
    }
    return one_instant;
  }

  void Record(const char* kind) {
    std::vector<std::pair<int, std::size_t>> changed;
    const std::size_t blocks = flash_.size / flash_.erase_size;
    for (int part = 0; part < 2; ++part) {
      for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t at = part * flash_.size + block * flash_.erase_size;
        if (!have_previous_ ||
            std::memcmp(&now_[at], &previous_[at], flash_.erase_size) != 0)
          changed.push_back({part, block});
      }
    }
    std::fprintf(log_, "%s %s %d %lld %lld 1 %d %zu %s\n", kind, label_.c_str(),
                 sequence_++, Elapsed(), Own(), lock_ ? 1 : 0, changed.size(),
                 command_.c_str());
    for (const auto& [part, block] : changed) {
      std::fprintf(log_, "%d %zu\n", part, block);
      std::fwrite(&now_[part * flash_.size + block * flash_.erase_size], 1,
                  flash_.erase_size, log_);
    }
    previous_ = now_;
    have_previous_ = true;
  }

  void Record_Discarded() {
    std::fprintf(log_, "discarded %s %d %lld %lld 0 %d 0 %s\n", label_.c_str(),
                 sequence_++, Elapsed(), Own(), lock_ ? 1 : 0,
                 command_.c_str());
  }

  // A copy taken while PROGRAM ran whose second partition is cut short.
  void Keep_If_Second_Cut() {
    if (std::memcmp(&now_[flash_.size], &before_[flash_.size], flash_.size) ==
        0)
      return;
    std::string copy(now_.begin(), now_.end());
    for (const std::string& kept : kept_)
      if (kept == copy) return;
    kept_.push_back(std::move(copy));
  }

  // Writes the kept copies whose second partition is not as after either.
  void Store_Kept(const std::string& dir) {
    int number = 0;
    for (const std::string& kept : kept_) {
      if (std::memcmp(kept.data() + flash_.size, &now_[flash_.size],
                      flash_.size) == 0)
        continue;
      char name[16];  // numbered in the order taken, so that names sort so
      std::snprintf(name, sizeof name, "/%03d.img", number++);
      std::string path = dir + name;
      std::FILE* out = std::fopen(path.c_str(), "wb");
      if (!out ||
          std::fwrite(kept.data(), 1, kept.size(), out) != kept.size() ||
          std::fclose(out) != 0)
        Die("cannot write " + path);
    }
  }

  void Mark_Before() { before_ = now_; }

  void Start(pid_t child) {
    child_ = child;
    started_wall_ = Micros(CLOCK_MONOTONIC);
    started_own_ = Micros(CLOCK_THREAD_CPUTIME_ID);
  }

  // PROGRAM has ended: copies from now on are not during it.
  void Child_Ended() { child_ended_ = true; }

  void Finish(int status) {
    std::fprintf(log_, "end %s %d\n", label_.c_str(), status);
    if (std::fclose(log_) != 0) Die("cannot write the log");
    std::FILE* last = std::fopen(kLastState, "wb");
    if (!last ||
        std::fwrite(now_.data(), 1, now_.size(), last) != now_.size() ||
        std::fclose(last) != 0)
      Die(std::string("cannot write ") + kLastState);
  }

 private:
  long long Elapsed() const {
    return child_ > 0 ? Micros(CLOCK_MONOTONIC) - started_wall_ : 0;
  }
  long long Own() const {
    return child_ > 0
               ? Elapsed() - (Micros(CLOCK_THREAD_CPUTIME_ID) - started_own_)
               : 0;
  }

  Flash flash_;
  std::string label_;
  std::FILE* log_;
  std::vector<unsigned char> now_, previous_, before_;
  std::vector<std::string> kept_;
  bool have_previous_ = false;
  bool lock_ = false;
  std::string command_ = "-";
  pid_t child_ = 0;
  bool child_ended_ = false;
  int sequence_ = 0;
  std::int64_t started_wall_ = 0, started_own_ = 0;
};

// xorshift64*: a fixed sequence of sleeps for a given seed.
std::uint64_t Next_Random(std::uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 2685821657736338717ULL;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7)
    Die("usage: cutsnap LOG LABEL MEAN_US SEED [--keep DIR] -- PROGRAM "
        "ARGS...");
  const char* log_path = argv[1];
  const std::string label = argv[2];
  const long mean_us = std::atol(argv[3]);
  std::uint64_t random = std::strtoull(argv[4], nullptr, 10) * 2 + 1;
  int at = 5;
  std::string keep_dir;
  if (std::strcmp(argv[at], "--keep") == 0 && at + 1 < argc) {
    keep_dir = argv[at + 1];
    at += 2;
  }
  if (at >= argc || std::strcmp(argv[at], "--") != 0 || at + 1 >= argc ||
      mean_us <= 0)
    Die("usage: cutsnap LOG LABEL MEAN_US SEED [--keep DIR] -- PROGRAM "
        "ARGS...");
  char** program = argv + at + 1;

  Sampler sampler(log_path, label);
  if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) Die("mlockall");
  sampler.Copy();
  sampler.Record("before");
  sampler.Mark_Before();

  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) Die("fork");
  if (child == 0) {
    execvp(program[0], program);
    _exit(127);
  }
  sampler.Start(child);
  sched_param priority{};
  priority.sched_priority = 50;
  if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0) Die("SCHED_FIFO");

  int status = 0;
  for (;;) {
    const long sleep_us = static_cast<long>(
        Next_Random(random) % (2 * static_cast<std::uint64_t>(mean_us) + 1));
    timespec pause{sleep_us / 1000000, (sleep_us % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) == EINTR) {
    }
    const bool atomic = sampler.Copy();
    if (atomic) {
      sampler.Record("cut");
      if (!keep_dir.empty()) sampler.Keep_If_Second_Cut();
    } else {
      sampler.Record_Discarded();
    }
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) Die("waitpid");
  }
  sampler.Child_Ended();
  sampler.Copy();
  sampler.Record("after");
  if (!keep_dir.empty()) sampler.Store_Kept(keep_dir);
  sampler.Finish(WIFEXITED(status) ? WEXITSTATUS(status)
                                   : 128 + WTERMSIG(status));
  return 0;
}
