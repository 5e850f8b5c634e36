// The command line of mdqueue: one argument, "all" or an array's device
// path "/dev/md0".."/dev/md3".
#pragma once

#include "common/command_runner.h"

// The whole run, with its shell commands through `runner`. Returns the
// exit status: 0, 1 when an "all" run found no wait list or a file could
// not be written (standard error says why), 2 without an argument.
int Mdqueue_Main(int argc, char** argv, CommandRunner& runner);
