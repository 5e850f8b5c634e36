// Operation "0": a complete fresh layout table in the staging copy.
#pragma once

#include <cstddef>
#include <string>

#include "common/command_runner.h"
#include "common/outcome.h"
#include "volplan/arguments.h"

// Each record of a fresh table is formatted in a 128-byte line buffer on
// the appliance: at most 127 characters, line end included.
inline constexpr std::size_t kMaxFreshRecordLine = 127;

// Writes the fresh table the command line asks for into the staging copy:
// the plain-disk table when level1 is "normal" (running probe_bays first
// when the general format marker is missing), else the array table of the
// configuration number and disk count. A staging copy that cannot be
// written completely is removed, so the commit that follows publishes
// nothing; anything but a regular file standing at the staging path is
// left alone. Either way the run fails.
Outcome Write_Fresh_Table(CommandRunner& runner, const CommandLine& args);

// Describes the first argument text that the fresh table cannot hold in
// its records; empty when the table can be written. Only the texts the
// table actually writes are looked at: fs always, and the level and param
// texts that the chosen array records substitute.
std::string Fresh_Table_Problem(const CommandLine& args);
