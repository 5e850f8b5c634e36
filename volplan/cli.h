// The run of volplan: the command line, the forcing rule, one operation,
// and the commit that ends every run.
#pragma once

#include <string>

#include "common/command_runner.h"

// Writes the number of per-disk format markers present, as decimal text.
void Count_Format_Devices(std::string& out);

// The whole run, with its shell commands and waits through `runner`.
// Returns the exit status: 0, 1 when the run did not do its job (a
// diagnostic on standard error says why), 2 for a bad command line, in
// which case no file is touched.
int Volplan_Main(int argc, char** argv, CommandRunner& runner);
