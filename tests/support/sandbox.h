// A sandbox root for one test: a fresh directory standing for the device's
// "/", the simulated appliance, and helpers to lay out files, run the
// programs and read back what they left.
//
// A program runs two ways. Run() calls its main in-process with the
// simulated appliance (sim/sim_runner.h): the fast path for the many
// fine-grained cases. RunExecutable() starts the real sandboxed executable
// with the stand-ins of sim/ and tests/trace/ first on PATH, and nothing
// sleeping (sim/sleep_preload.c): the end-to-end truth. Both leave the same
// files, output, command log and waits (tests/scenarios_test.cpp holds
// them to it).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_runner.h"

// What a finished program run left: its exit status (or -N when it ended
// by signal N) and its complete standard output and standard error.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override { ResetSandbox(); }

  // Wipes the sandbox root and lays it out afresh: the appliance's empty
  // directories, two flash partitions, a new simulated appliance, then
  // what the fixture adds in Populate(). Tests that loop over cases call
  // it for each case.
  void ResetSandbox();
  // Files every case of a fixture starts with.
  virtual void Populate() {}

  // The sandbox root, as the sandboxed programs see "/".
  static std::string Root();
  // `path` inside the root ("/etc/raidtab2web" -> "<root>/etc/raidtab2web").
  static std::string At(const std::string& path);
  // A file of the sandbox's own beside the root, such as "out" and "err"
  // where a run's standard output and error go.
  static std::string Io(const std::string& name);
  // `text` with every occurrence of the root removed, so that paths read
  // as on the device.
  static std::string Unrooted(std::string text);

  // Files by their device path.
  void Write(const std::string& path, const std::string& content);
  std::optional<std::string> Read(const std::string& path) const;
  bool Exists(const std::string& path) const;
  void Remove(const std::string& path);
  void MakeDir(const std::string& path);
  // Puts a directory, or with `directory` false a dangling symlink, where
  // the file or directory `path` belongs.
  void PutInTheWay(const std::string& path, bool directory);
  // The live layout table.
  void WriteTable(const std::string& table) {
    Write("/etc/raidtab2web", table);
  }

  // The simulation: bays that hold a disk ("ac" for bays a and c), the
  // files stored on flash partition 0 or 1, a partition that lost its
  // filesystem, commands told to fail (both ways of running: every call,
  // or only call number `call`), and the flash write lock held for
  // `waits` waits.
  void SetBays(const std::string& letters);
  std::optional<std::string> Flash(int partition,
                                   const std::string& name) const;
  void LoseFilesystem(int partition);
  void MakeCommandFail(const std::string& command, int call = 0);
  void HoldLockFor(int waits);

  // Everything below the root by its path there: directories, symlinks by
  // their target, files by their bytes.
  std::map<std::string, std::string> Tree() const;

  // The lines of `text`, each without its line end.
  static std::vector<std::string> Lines(const std::string& text);

  // Every simulated or traced command so far, one per entry, unrooted;
  // and every wait ("sleep 1").
  std::vector<std::string> CommandLog() const;
  std::vector<std::string> Waits() const;
  void ClearCommandLog();

  // The simulated appliance that in-process runs and calls use.
  SimRunner& Runner() { return *runner_; }

  // Runs a program ("volplan", "diskledger", "mdqueue", "tablecheck")
  // in-process.
  RunResult Run(const std::string& program,
                const std::vector<std::string>& args);
  // Runs the real sandboxed executable and waits for it. Start/Finish do
  // the same in two steps.
  RunResult RunExecutable(const std::string& program,
                          const std::vector<std::string>& args);
  pid_t Start(const std::string& program, const std::vector<std::string>& args);
  RunResult Finish(pid_t child);
  // Run() or, with `executable`, RunExecutable(): for the tests that hold
  // the two ways to the same results.
  RunResult RunEitherWay(bool executable, const std::string& program,
                         const std::vector<std::string>& args) {
    return executable ? RunExecutable(program, args) : Run(program, args);
  }

  // Output of in-process calls of the programs' operations: CaptureOutput
  // starts capturing both streams; CapturedOutput ends it and returns
  // standard output, CapturedErrors then gives standard error.
  void CaptureOutput();
  std::string CapturedOutput();
  std::string CapturedErrors() const { return captured_errors_; }

 private:
  std::unique_ptr<SimRunner> runner_;
  std::string captured_errors_;
};
