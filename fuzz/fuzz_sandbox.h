// The sandbox the fuzz targets run the programs in: one root directory
// standing for the device's "/", laid out afresh from each fuzz input,
// with the simulated appliance first on PATH.
//
// A fuzz input describes a state and a command line as text:
//   @arg TEXT      one command-line argument (the rest of the line)
//   @file PATH     a file: the bytes after this line up to the next line
//                  starting with "@" (only the last file of an input can
//                  lack a final line end)
//   @dir PATH      a directory standing where a file is expected
//   @link PATH     a dangling symbolic link standing there
//   @fail COMMAND  the simulated or traced COMMAND fails (cp, mount, ...)
//   @bays LETTERS  the bays probe_bays finds disks in ("ac")
// PATH is one of the system's state files by its device path (the flash
// write lock is never laid out, so no commit waits for it). Anything else
// is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/invariants.h"

namespace fuzz {

// Sets PATH and SIM_ROOT for the simulated appliance; call once.
void Init();

// The root standing for "/".
std::string Root();

// Wipes the root, lays out the state the input describes and returns the
// command line it gives (without the program name).
std::vector<std::string> Lay_Out(const std::uint8_t* data, std::size_t size);

// Runs a program's main function with `args` after its name.
int Run_Main(int (*main_function)(int, char**), const char* program,
             const std::vector<std::string>& args);

// Aborts with the problems listed when a promise was broken.
void Require(const std::vector<std::string>& problems, const char* what);

// Snapshot before, run, snapshot after, promises checked.
int Run_And_Check(int (*main_function)(int, char**), const char* program,
                  const std::vector<std::string>& args);

}  // namespace fuzz
