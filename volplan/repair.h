// Operation "2": repair of a linear array record.
//
// A linear array keeps only the members whose disks are ready: a disk is
// ready when its readiness marker exists, or else when the first wait-list
// line naming it ends in the field "1". The remaining members move to the
// front; every other field of the record stays as it was.
#pragma once

#include <cstddef>
#include <string>

#include "common/command_runner.h"
#include "common/outcome.h"
#include "volplan/arguments.h"
#include "volplan/table.h"

// Longest field texts of a linear record that the repair rewrites. A
// record with a longer field is outside the table format and is left as
// it is, like one with fewer than nine fields.
inline constexpr std::size_t kMaxRepairLevel = 63;
inline constexpr std::size_t kMaxRepairParam = 7;
inline constexpr std::size_t kMaxRepairWhole = 7;
inline constexpr std::size_t kMaxRepairMember = 63;
inline constexpr std::size_t kMaxRepairFs = 11;

// The message a repair run prints first.
inline constexpr char kRepairNotice[] = "[volplan] - fixed /etc/raidtab.\n";

// Describes why level1 names no record the repair can work on (it must
// be an array slot "md0".."md3"); empty when it does.
std::string Repair_Problem(const CommandLine& args);

// Drops the members of linear array record `name` ("md0".."md3") whose
// disks are not ready and packs the rest to the front. Records that are
// missing or not linear are left alone and the table is not rewritten; a
// linear record outside the table format is left alone and the run fails.
Outcome Repair_Linear(CommandRunner& runner, const std::string& name);

// Leaves `member` unchanged when its disk is ready, else sets it to "null".
void Check_Disk_Ready(std::string& member);

// Moves the members that contain "sd" to the front, in their order, and
// fills the remaining places with "null".
void Pack_Members(Members& members);
