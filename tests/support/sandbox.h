// A sandbox root for one test: a fresh directory standing for the device's
// "/", the simulated appliance first on PATH, and helpers to lay out files,
// run the sandboxed programs and read back what they left.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// What a finished program run left: its exit status (or -N when it ended
// by signal N) and its complete standard output and standard error.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override;

  // The sandbox root, as the sandboxed programs see "/".
  static std::string Root();
  // `path` inside the root ("/etc/raidtab2web" -> "<root>/etc/raidtab2web").
  static std::string At(const std::string& path);
  // `text` with every occurrence of the root removed, so that paths read
  // as on the device.
  static std::string Unrooted(std::string text);

  // Files by their device path.
  void Write(const std::string& path, const std::string& content);
  std::optional<std::string> Read(const std::string& path) const;
  bool Exists(const std::string& path) const;
  void Remove(const std::string& path);
  void MakeDir(const std::string& path);

  // The simulation: bays that hold a disk ("ac" for bays a and c), the
  // files stored on flash partition 0 or 1, commands told to fail.
  void SetBays(const std::string& letters);
  std::optional<std::string> Flash(int partition, const std::string& name) const;
  void MakeCommandFail(const std::string& command);

  // Every simulated or traced command so far, one per entry, unrooted.
  std::vector<std::string> CommandLog() const;
  void ClearCommandLog();

  // Runs a sandboxed program ("volplan", "diskledger", "mdqueue") and waits
  // for it. Start/Finish do the same in two steps.
  RunResult Run(const std::string& program,
                const std::vector<std::string>& args);
  pid_t Start(const std::string& program, const std::vector<std::string>& args);
  RunResult Finish(pid_t child);

  // Output printed by in-process calls of the programs' operations.
  void CaptureOutput();
  std::string CapturedOutput();
};
