// The simulated appliance, in-process: a CommandRunner for the tests and
// fuzz targets, never for the programs themselves.
//
// It performs the fixed commands the programs run -- cp, mv, rm, touch,
// sync, mount -t minix, umount, probe_bays -- on the sandbox tree below
// `root` (the directory the programs were built to stand for "/"), with
// the effects, complaints and exit statuses of the stand-ins in sim/ and
// of the real utilities that tests/trace/ passes its calls on to: the
// same files, the same flash partitions under <root>/.sim/flash (a
// regular file there in place of a partition's directory: a partition
// without a filesystem, which mount refuses), the same lines on standard
// error. Its state lives where the stand-ins keep
// theirs (<root>/.sim, see sim/sim_common.sh), so a test can mix runs of
// the real executables and in-process runs. cp copies with real file I/O,
// block by block, so that on a full filesystem it stops part-way and
// leaves a partial file, as cp does.
//
// Time passes without sleeping: each wait moves a virtual clock on, and
// after the number of waits written in <root>/.sim/lock_held_for the
// holder of the flash write lock lets go (the lock file is removed), as
// the wait stand-in sim/sleep_preload.c does for the real executables.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "common/command_runner.h"

class SimRunner : public CommandRunner {
 public:
  // `keep_logs`: each command is also appended to <root>/.sim/log and each
  // wait to <root>/.sim/waits, as the stand-ins do (the tests read them
  // there); without it they are only kept in memory (the fuzz targets).
  SimRunner(std::string root, bool keep_logs);

  int Run(const std::string& command) override;
  void Sleep(unsigned seconds) override;

  // Makes command `name` ("cp", "mount", ...) fail as the stand-ins do for
  // <root>/.sim/fail/NAME: every call, or with `call` N only its Nth.
  // (That file holding N does the same; calls are counted from the
  // runner's start, as the stand-ins count them in the log.)
  void Make_Fail(const std::string& name, int call = 0);

  // From now on cp writes at most `bytes` bytes in all, then stops with
  // "No space left on device", as onto a filesystem that is full.
  void Limit_Copy_Bytes(std::size_t bytes) { copy_budget_ = bytes; }

  // Every command run so far, in order, exactly as given.
  const std::vector<std::string>& Commands() const { return commands_; }
  // Seconds waited so far.
  unsigned Seconds_Waited() const { return seconds_waited_; }

 private:
  bool Asked_To_Fail(const std::string& name);
  int Copy(const std::string& source, const std::string& destination);
  int Move(const std::string& source, const std::string& destination);
  int Remove(const std::string& path);
  int Touch(const std::string& path);
  int Mount(const std::vector<std::string>& words);
  int Umount(const std::vector<std::string>& words);
  int Probe_Bays();
  std::string Store_Of(const std::string& device) const;
  std::string Hidden_Of(std::string dir) const;
  void Append(const std::string& file, const std::string& line);

  std::string root_;
  std::string state_;  // <root>/.sim
  bool keep_logs_;
  std::vector<std::string> commands_;
  std::map<std::string, int> calls_;    // per command name
  std::map<std::string, int> failing_;  // name -> call (0: every call)
  std::size_t copy_budget_ = static_cast<std::size_t>(-1);
  unsigned seconds_waited_ = 0;
  unsigned waits_ = 0;
};
