#include "mdqueue/wait_list.h"

#include <string_view>
#include <vector>

#include "common/paths.h"
#include "common/publish.h"
#include "common/report.h"
#include "common/shell.h"
#include "common/text.h"
#include "diskledger/partner.h"
#include "mdqueue/creation_list.h"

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

void Process_Entry(std::string_view line) {
  Entry entry = Read_Entry(line);
  if (!Fits(entry)) {
    Note("wait list entry skipped, a token is longer than 31 characters: " +
         std::string(line));
    return;
  }
  // Printed for every array entry with a device path, selected or not: the
  // web interface follows which devices the run has seen.
  if (entry.has_device_path)
    Say("[mdqueue] - md_dev:" + entry.partition_name + "\n");
  if (entry.selection != "1") return;

  Queue_Array(entry.array_name);

  // The partner is looked up even when the entry's own array was not added
  // (already listed or syncing): its linear companion may still be missing.
  // Without a partition the lookup would match any linear array on any
  // disk, and queueing an unrelated array for creation would destroy its
  // members' data, so none is looked up.
  if (entry.partition_name.empty()) {
    Note("wait list entry for " + entry.array_name +
         " names no partition; its partner array is not looked up");
    return;
  }
  std::string partner;
  rebuild_linear_md(entry.array_name, entry.partition_name, partner,
                    PartnerVariant::kMdqueue);
  if (Contains(partner, "md")) Queue_Array(partner);
}

// Builds the changed list in the staging copy: the slot's line becomes the
// array's line, every other line is copied as it is (lines beyond the
// fourth too). A list shorter than the slot gains nothing. Lines are
// numbered and carried over whole and byte for byte: a line longer than
// 255 characters, or one holding a zero byte, cut short or split would put
// the lines after it into other slots. Returns whether the staging copy
// was written completely.
bool Write_Changed_Slot(LineReader& list, int slot,
                        const std::string& array_name) {
  OutFile staging(paths::kCreateListStaging);
  if (!staging.Opened()) return false;
  std::string line;
  std::string piece;
  int number = 0;
  auto write_line = [&] {
    staging.Write(number == slot ? Slot_Line(array_name) : line);
    ++number;
    line.clear();
  };
  while (list.Next_Raw(piece)) {
    line += piece;
    if (piece.back() == '\n') write_line();
  }
  if (!line.empty()) write_line();
  bool read_whole_list = !list.Failed();
  return staging.Close() && read_whole_list;
}

// Builds a fresh list in the staging copy with only the array's slot set.
// Returns whether the staging copy was written completely.
bool Write_Fresh_List(int slot, const std::string& array_name) {
  OutFile staging(paths::kCreateListStaging);
  if (!staging.Opened()) {
    Say_Missing(paths::kCreateListStaging, " : ");
    return false;
  }
  for (int number = 0; number < kSlotCount; ++number)
    staging.Write(number == slot ? Slot_Line(array_name)
                                 : std::string(kEmptySlot) + "\n");
  return staging.Close();
}

// Copies the staging copy over the list and over the backup copy, then
// removes it. A staging copy that could not be written completely is only
// removed: the list and its backup keep what they held. A copy that does
// not complete leaves its file as it was (and the backup is not copied
// when the list was not), so the list and its backup never disagree.
void Publish(bool staging_complete, const std::string& array_name) {
  const std::string staging = paths::kCreateListStaging;
  auto fail_copy = [&](const char* published) {
    Fail("cannot copy " + staging + " over " + published + " completely; " +
         array_name + " not queued");
  };
  if (!staging_complete) {
    Fail("staging copy " + staging + " could not be written completely; " +
         array_name + " not queued, " + paths::kCreateList + " unchanged");
  } else if (Copy_Checked(staging.c_str(), paths::kCreateList) !=
             CopyOutcome::kCopied) {
    fail_copy(paths::kCreateList);
  } else if (Copy_Checked(staging.c_str(), paths::kCreateListBackup) !=
             CopyOutcome::kCopied) {
    fail_copy(paths::kCreateListBackup);
  }
  Run_Shell("rm " + staging);
}

}  // namespace

int Process_Wait_List() {
  LineReader wait_list(paths::kWaitList);
  if (!wait_list.Opened()) {
    Say_Missing(paths::kWaitList, " : ");
    return 1;
  }
  std::string line;
  while (wait_list.Next(line)) {
    CleanString(line);
    if (!Contains(line, "md")) continue;
    Process_Entry(line);
  }
  if (wait_list.Failed()) {
    Fail(std::string("wait list ") + paths::kWaitList +
         " could not be read to its end");
    return 1;
  }
  return 0;
}

void Queue_Array(const std::string& array_name) {
  // Any other name would land in slot 0 and stand there as an array the
  // creating step cannot know.
  int slot = Slot_Of(array_name);
  if (slot < 0) {
    Note("not an array name, not queued: " + array_name);
    return;
  }

  std::string answer = array_name;
  Check_Create_Needed(answer);
  if (answer != "1") return;

  bool staging_complete = false;
  LineReader list(paths::kCreateList);
  if (list.Opened()) {
    staging_complete = Write_Changed_Slot(list, slot, array_name);
  } else {
    answer = array_name;
    Check_Sync_Pending(answer);
    if (answer != "1") return;
    staging_complete = Write_Fresh_List(slot, array_name);
  }
  Publish(staging_complete, array_name);
}

void Check_Create_Needed(std::string& buffer) {
  int slot = Slot_Of(buffer);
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
    if (buffer == kArrayNames[slot] && File_Exists(paths::kSyncMarkers[slot]))
      ++hits;
  buffer = hits > 0 ? "0" : "1";
}
