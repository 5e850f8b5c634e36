// A sandbox for fault tests: the promises of tests/support/invariants.h
// checked around each run, and runs with a part of the sandbox root on a
// small, full filesystem.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/invariants.h"
#include "tests/support/sandbox.h"

class FaultSandbox : public Sandbox {
 protected:
  // The watched files as they stand now.
  static invariants::Snapshot Snapshot() {
    return invariants::Take_Snapshot(Root());
  }
  // Every promise kept between `before` and now, for a run that ended
  // with `status`; a broken one fails the test, naming file and line.
  void ExpectPromisesKept(const invariants::Snapshot& before, int status);

  // Runs `body` in a child process whose view of the sandbox directory
  // `device_dir` ("/tmp" or "/etc") is a small filesystem filled up to the
  // last byte, seeded with what the directory held. Afterwards the
  // directory holds what the body left there. `body` returns an exit
  // status (or runs a program and returns its status). Returns the status,
  // or nothing when this machine cannot give a test a private filesystem
  // (`skip_reason` then says why).
  std::optional<int> RunOnFullFilesystem(const std::string& device_dir,
                                         const std::function<int()>& body,
                                         std::string& skip_reason);

  // `size` bytes of binary noise, all 256 byte values in a fixed order
  // chosen by `step` and `offset`.
  static std::string Noise(int size, int step, int offset);

  // Runs a program with `device_dir` full, as above: in-process, or with
  // `executable` the real sandboxed executable.
  std::optional<RunResult> RunProgramOnFullFilesystem(
      const std::string& device_dir, const std::string& program,
      const std::vector<std::string>& args, std::string& skip_reason,
      bool executable = false);
};
