// The sandbox the fuzz targets run the programs in: the process's own
// temporary directory standing for the device's "/" (the programs' fuzz
// libraries are built with the relative root "."), laid out afresh from
// each fuzz input, and the simulated appliance in-process
// (sim/sim_runner.h). Several fuzzing processes run side by side, each in
// its own directory.
//
// A fuzz input describes a state and a command line as text:
//   @arg TEXT        one command-line argument (the rest of the line)
//   @file PATH       a file: the bytes after this line up to the next line
//                    starting with "@" (only the last file of an input can
//                    lack a final line end)
//   @dir PATH        a directory standing where a file is expected
//   @link PATH       a dangling symbolic link standing there
//   @fail COMMAND N  the simulated COMMAND (cp, mount, ...) fails: its Nth
//                    call, or every call without N
//   @full BYTES      cp writes at most BYTES bytes in all, then stops as on
//                    a full filesystem
//   @bays LETTERS    the bays probe_bays finds disks in ("ac")
//   @unlock N        the flash write lock is let go after N waits
// PATH is one of the system's state files by its device path. Anything
// else is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/command_runner.h"
#include "sim/sim_runner.h"
#include "tests/support/invariants.h"

namespace fuzz {

// The root standing for "/": the working directory.
std::string Root();

// Moves the process into a new temporary directory of its own (once; it
// is removed when the process ends).
void Enter_Own_Directory();

// The simulated appliance of the current input.
SimRunner& Runner();

// Wipes the root, lays out the state the input describes (with a new
// simulated appliance) and returns the command line it gives (without
// the program name). The first call moves the process into a temporary
// directory of its own.
std::vector<std::string> Lay_Out(const std::uint8_t* data, std::size_t size);

using Main = int (*)(int, char**, CommandRunner&);

// Runs a program's main function with `args` after its name.
int Run_Main(Main main_function, const char* program,
             const std::vector<std::string>& args);

// Aborts with the problems listed when a promise was broken.
void Require(const std::vector<std::string>& problems, const char* what);

// Snapshot before, run, snapshot after, promises checked.
int Run_And_Check(Main main_function, const char* program,
                  const std::vector<std::string>& args);

}  // namespace fuzz
