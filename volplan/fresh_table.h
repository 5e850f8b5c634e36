// Operation "0": a complete fresh layout table in the staging copy.
#pragma once

#include <string>

#include "volplan/cli.h"

// Writes the fresh table the command line asks for into the staging copy.
void Write_Fresh_Table(const CommandLine& args);

// Describes the first argument text that the fresh table cannot hold in
// its records; empty when the table can be written.
std::string Fresh_Table_Problem(const CommandLine& args);
