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

#include "volplan/table.h"

// Adds the disks of the second wait list to a new array (and, for whole
// "0", its companion linear array) or, for the level "normal", to the
// nonraid record; then recomputes the status record. When no array slot is
// free for a record, that record is not written and the run is marked
// failed; the other steps still run.
void Update_After_Format(const std::string& level, const std::string& param,
                         const std::string& fs, const std::string& whole);

// Writes the first free array slot ("md0".."md3", the first whose first
// member is "null") into `name`; leaves `name` as it was when none is.
void Next_Free_Array(std::string& name);

// Writes the member texts of a new array of `level`, as the run's disk
// count and configuration number select; some combinations write nothing.
// The data-partition fill always runs, so its removals from the nonraid
// record always take place.
void Get_New_Members(const std::string& level, Members& members);

// Writes the status code computed from the live table: "2" when arrays and
// the nonraid record hold members, "1" when only arrays do, "0" when no
// array does. Any text but "null" counts as a member, "none" included.
void Table_Status(std::string& code);
