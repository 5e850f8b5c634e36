// Operation "1": newly formatted disks folded into the layout table.
//
// The disks come from the second wait list; which partitions are taken
// comes from the live table itself. Every record change is copied over the
// live table before the next step reads it, and later steps depend on
// that: the companion linear array finds its slot free only after the new
// array's record is in, and the remainder fill sees the new array's data
// partitions as members.
#pragma once

#include <string>

#include "common/command_runner.h"
#include "common/outcome.h"
#include "volplan/arguments.h"
#include "volplan/table.h"

// Longest texts of the command line that the update writes into records.
inline constexpr std::size_t kMaxUpdateLevel = 63;
inline constexpr std::size_t kMaxUpdateFs = 31;
inline constexpr std::size_t kMaxUpdateParam = 11;

// The configuration number and disk count texts of the run, exactly as
// given: the update compares them as texts and reads their numbers.
struct RunTexts {
  std::string configuration;
  std::string disk_count;
};

// Describes the first argument text the update cannot write into its
// records (level1, fs, and param1 unless level1 is "normal"); empty when
// the update can run.
std::string Update_Problem(const CommandLine& args);

// Adds the disks of the second wait list to a new array of level1 (and,
// for whole "0", its companion linear array) or, for the level "normal",
// to the nonraid record; then recomputes the status record. The new
// array's param is param1 and its whole flag "1" for configurations 1 and
// 3, else "0". When no array slot is free for a record, that record is not
// written and the run fails; the other steps still run.
Outcome Update_After_Format(CommandRunner& runner, const CommandLine& args);

// Writes the first free array slot ("md0".."md3", the first whose first
// member is "null") into `name`; leaves `name` as it was when none is.
void Next_Free_Array(std::string& name);

// Writes the member texts of a new array of `level`, as the run's disk
// count and configuration number select; some combinations write nothing.
// The data-partition fill always runs, so its removals from the nonraid
// record always take place.
Outcome Get_New_Members(CommandRunner& runner, const std::string& level,
                        const RunTexts& texts, Members& members);

// Writes the status code computed from the live table: "2" when arrays and
// the nonraid record hold members, "1" when only arrays do, "0" when no
// array does. Any text but "null" counts as a member, "none" included.
void Table_Status(std::string& code);
