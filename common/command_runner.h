// The seam through which every shell command and every wait of the
// programs goes.
//
// The programs run with SystemRunner: each command through the standard
// `system` function (that is /bin/sh -c), waited for, and each wait a real
// `sleep`, as on the appliance. Each main makes one and hands it down; the
// tests and fuzz targets hand down the simulated appliance instead
// (sim/sim_runner.h), which performs the same commands in-process.
#pragma once

#include <string>

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  // Runs `command` and waits for it. Returns what `system` returns: the
  // command's exit status times 256 when it exited.
  virtual int Run(const std::string& command) = 0;

  // Lets `seconds` seconds pass.
  virtual void Sleep(unsigned seconds) = 0;
};

// The appliance's runner. Standard output is flushed before each command,
// so that the program's messages and the command's own output reach the
// caller in the order they happened.
class SystemRunner : public CommandRunner {
 public:
  int Run(const std::string& command) override;
  void Sleep(unsigned seconds) override;
};
