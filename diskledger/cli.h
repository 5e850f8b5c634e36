// The command line of diskledger: target, second field, third field.
#pragma once

#include <cstddef>

#include "common/command_runner.h"

// Longest argument text a run of diskledger accepts.
inline constexpr std::size_t kMaxLedgerArgument = 63;

// The whole run: records the results the command line asks for, then
// republishes the list in bay order, with its shell commands through
// `runner`. Returns the exit status: 0, 1 when the run did not do its job
// (a diagnostic on standard error says why), 2 for a bad command line, in
// which case no file is touched.
int Diskledger_Main(int argc, char** argv, CommandRunner& runner);
