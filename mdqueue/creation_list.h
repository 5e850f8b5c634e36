// The creation list /tmp/create_raid: four lines, line N the slot of array
// mdN, each holding "/dev/mdN" (the array is to be created) or "null".
// The step that creates the arrays reads it slot by slot.
#pragma once

#include <string>
#include <string_view>

#include "common/names.h"
#include "common/outcome.h"

// Longest argument a run of mdqueue accepts as an array's device path;
// anything longer names no array.
inline constexpr std::size_t kMaxQueueArgument = 31;

// Number of slots (lines) in the creation list: one per array md0..md3
// (kArraySlots in common/names.h). The sync marker of an array stands at
// the same index in paths::kSyncMarkers.
inline constexpr int kSlotCount = static_cast<int>(kArraySlots.size());

// Text of an empty slot.
inline constexpr char kEmptySlot[] = "null";

// The line a queued array occupies in its slot: "/dev/md2\n" for "md2".
// This is the array's device as the creating step knows it on the
// appliance, not a file of this program, so the state root never applies.
std::string Slot_Line(std::string_view array_name);

// The single-array run: rewrites the list in place so that it names only
// the array whose device path ("/dev/md0".."/dev/md3") is `argument`, or
// no array at all for any other text. A list that cannot be opened is
// left as it is, silently; one that cannot be written completely gets its
// earlier text back, and the run fails.
Outcome Write_Single_Array_List(std::string_view argument);
