// The "all" run of mdqueue: every selected array entry of the wait list,
// and the linear array that shares the entry's disk, is added to the
// creation list, one slot at a time, without dropping what is queued.
#pragma once

#include <string>

// Longest text each held token of a wait-list entry may have: the array
// name (token 0), the partition name (last path element of token 2) and
// the selection flag (token 6). An entry with a longer one is skipped.
inline constexpr std::size_t kMaxArrayName = 31;
inline constexpr std::size_t kMaxPartitionName = 31;
inline constexpr std::size_t kMaxSelectionFlag = 31;

// The whole "all" run. Returns 0 when the wait list was read to its end,
// 1 when it is missing or could not be read.
int Process_Wait_List();

// Puts "/dev/<name>" into the array's slot of the creation list, unless the
// array is already listed or its sync marker exists; publishes the new
// list and its backup copy. Names other than "md0".."md3" are not queued.
void Queue_Array(const std::string& array_name);

// On entry `buffer` holds an array name; on return "1" when the array is
// to be added (no sync marker, and no creation list or no line of it
// containing the name), else "0".
void Check_Create_Needed(std::string& buffer);

// On entry `buffer` holds an array name; on return "0" when that array's
// sync marker exists, else "1" (also for names other than "md0".."md3").
void Check_Sync_Pending(std::string& buffer);
