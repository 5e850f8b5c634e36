// The "all" run of mdqueue: every selected array entry of the wait list,
// and the linear array that shares the entry's disk, is added to the
// creation list, one slot at a time, without dropping what is queued.
#pragma once

#include <string>

#include "common/command_runner.h"
#include "common/outcome.h"

// Longest text each held token of a wait-list entry may have: the array
// name (token 0), the partition name (last path element of token 2) and
// the selection flag (token 6). An entry with a longer one is skipped.
inline constexpr std::size_t kMaxArrayName = 31;
inline constexpr std::size_t kMaxPartitionName = 31;
inline constexpr std::size_t kMaxSelectionFlag = 31;

// The whole "all" run. Fails when the wait list is missing (reported on
// standard output) or could not be read to its end, or when an array
// could not be queued.
Outcome Process_Wait_List(CommandRunner& runner);

// Puts "/dev/<name>" into the array's slot of the creation list, unless the
// array is already listed or its sync marker exists; publishes the new
// list and its backup copy. Names other than "md0".."md3" are not queued.
Outcome Queue_Array(CommandRunner& runner, const std::string& array_name);

// On entry `buffer` holds an array name; on return "1" when the array is
// to be added (no sync marker, and no creation list or no line of it
// containing the name), else "0".
void Check_Create_Needed(std::string& buffer);

// On entry `buffer` holds an array name; on return "0" when that array's
// sync marker exists, else "1" (also for names other than "md0".."md3").
void Check_Sync_Pending(std::string& buffer);
