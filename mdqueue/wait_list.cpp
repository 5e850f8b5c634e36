#include "mdqueue/wait_list.h"

#include <string_view>
#include <vector>

#include "common/names.h"
#include "common/paths.h"
#include "common/publish.h"
#include "common/report.h"
#include "common/text.h"
#include "mdqueue/creation_list.h"
#include "partner/partner.h"

namespace {

// Tokens of a wait-list entry that this program reads.
constexpr std::size_t kArrayNameToken = 0;
constexpr std::size_t kDevicePathToken = 2;
constexpr std::size_t kSelectionToken = 6;

// What one array entry says, taken from its own tokens only: a line that
// lacks a token has that value empty, whatever earlier lines said.
struct Entry {
  std::string array_name;
  std::string partition_name;  // last element of a device path, if any
  bool has_device_path = false;
  std::string selection;
};

Entry Read_Entry(std::string_view line) {
  std::vector<std::string_view> tokens = Split_Fields(line);
  Entry entry;
  if (tokens.size() > kArrayNameToken)
    entry.array_name = tokens[kArrayNameToken];
  if (tokens.size() > kDevicePathToken &&
      Contains(tokens[kDevicePathToken], "/")) {
    entry.partition_name = After_Last(tokens[kDevicePathToken], '/');
    entry.has_device_path = true;
  }
  if (tokens.size() > kSelectionToken)
    entry.selection = tokens[kSelectionToken];
  return entry;
}

bool Fits(const Entry& entry) {
  return entry.array_name.size() <= kMaxArrayName &&
         entry.partition_name.size() <= kMaxPartitionName &&
         entry.selection.size() <= kMaxSelectionFlag;
}

Outcome Process_Entry(CommandRunner& runner, std::string_view line) {
  Entry entry = Read_Entry(line);
  if (!Fits(entry)) {
    Note("wait list entry skipped, a token is longer than 31 characters: " +
         std::string(line));
    return Outcome::kDone;
  }
  // Printed for every array entry with a device path, selected or not: the
  // web interface follows which devices the run has seen.
  if (entry.has_device_path)
    Say("[mdqueue] - md_dev:" + entry.partition_name + "\n");
  if (entry.selection != "1") return Outcome::kDone;

  Outcome outcome = Queue_Array(runner, entry.array_name);

  // The partner is looked up even when the entry's own array was not added
  // (already listed or syncing): its linear companion may still be missing.
  // Without a partition the lookup would match any linear array on any
  // disk, and queueing an unrelated array for creation would destroy its
  // members' data, so none is looked up.
  if (entry.partition_name.empty()) {
    Note("wait list entry for " + entry.array_name +
         " names no partition; its partner array is not looked up");
    return outcome;
  }
  std::string partner;
  rebuild_linear_md(entry.array_name, entry.partition_name, partner,
                    PathReduction::kToPartition);
  if (Contains(partner, "md")) outcome &= Queue_Array(runner, partner);
  return outcome;
}

// Builds the changed list in the staging copy: the slot's line becomes the
// array's line, every other line is carried over as it is (lines beyond
// the fourth too). A list shorter than the slot gains nothing. Lines are
// numbered in whole lines.
Outcome Write_Changed_Slot(const Publication& queue, LineReader& list, int slot,
                           const std::string& array_name) {
  NewVersion staging(queue);
  const std::string slot_line = Slot_Line(array_name);
  int number = 0;
  staging.Carry_Lines(list, [&](const std::string& line) {
    return number++ == slot ? std::string_view(slot_line)
                            : std::string_view(line);
  });
  return staging.Finish();
}

// Builds a fresh list in the staging copy with only the array's slot set.
Outcome Write_Fresh_List(const Publication& queue, int slot,
                         const std::string& array_name) {
  NewVersion staging(queue);
  if (!staging.Opened()) Say_Missing(paths::kCreateListStaging, " : ");
  for (int number = 0; number < kSlotCount; ++number)
    staging.Write(number == slot ? Slot_Line(array_name)
                                 : std::string(kEmptySlot) + "\n");
  return staging.Finish();
}

}  // namespace

Outcome Process_Wait_List(CommandRunner& runner) {
  LineReader wait_list(paths::kWaitList);
  if (!wait_list.Opened()) {
    Say_Missing(paths::kWaitList, " : ");
    return Outcome::kFailed;
  }
  Outcome outcome = Outcome::kDone;
  std::string line;
  while (wait_list.Next(line)) {
    CleanString(line);
    if (!Contains(line, "md")) continue;
    outcome &= Process_Entry(runner, line);
  }
  if (wait_list.Failed())
    outcome &= Fail(std::string("wait list ") + paths::kWaitList +
                    " could not be read to its end");
  return outcome;
}

Outcome Queue_Array(CommandRunner& runner, const std::string& array_name) {
  // Any other name would land in slot 0 and stand there as an array the
  // creating step cannot know.
  int slot = Slot_Index(array_name);
  if (slot < 0) {
    Note("not an array name, not queued: " + array_name);
    return Outcome::kDone;
  }

  std::string answer = array_name;
  Check_Create_Needed(answer);
  if (answer != "1") return Outcome::kDone;

  // The list and its backup get the same new version, or both keep the
  // one they had.
  const Publication queue{paths::kCreateListStaging, paths::kCreateList,
                          array_name + " not queued", paths::kCreateListBackup};
  Outcome outcome;
  {
    LineReader list(paths::kCreateList);
    if (list.Opened()) {
      outcome = Write_Changed_Slot(queue, list, slot, array_name);
    } else {
      answer = array_name;
      Check_Sync_Pending(answer);
      if (answer != "1") return Outcome::kDone;
      outcome = Write_Fresh_List(queue, slot, array_name);
    }
  }
  if (outcome == Outcome::kDone) outcome = Copy_Over(runner, queue);
  Remove_Staging(runner, queue);
  return outcome;
}

void Check_Create_Needed(std::string& buffer) {
  int slot = Slot_Index(buffer);
  if (slot >= 0 && File_Exists(paths::kSyncMarkers[slot])) {
    buffer = "0";
    return;
  }
  LineReader list(paths::kCreateList);
  if (!list.Opened()) {
    Say_Missing(paths::kCreateList, " : ");
    buffer = "1";
    return;
  }
  bool listed = false;
  std::string piece;
  while (list.Next(piece))
    if (Contains(piece, buffer)) listed = true;
  buffer = listed ? "0" : "1";
}

void Check_Sync_Pending(std::string& buffer) {
  int hits = 0;
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (buffer == kArraySlots[slot] && File_Exists(paths::kSyncMarkers[slot]))
      ++hits;
  buffer = hits > 0 ? "0" : "1";
}
