#include "volplan/second_list.h"

#include <string_view>

#include "common/names.h"
#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"

namespace {

bool Holds(const Members& members, std::string_view partition) {
  for (const std::string& member : members)
    if (member == partition) return true;
  return false;
}

// True when one of the array records md0..md3 holds `partition`.
bool Array_Holds(std::string_view partition) {
  for (std::string_view slot : kArraySlots) {
    std::string name(slot);
    Members members;
    Get_Members(name, members);
    if (Holds(members, partition)) return true;
  }
  return false;
}

Members Nonraid_Members() {
  std::string name = kNonraidKey;
  Members members;
  Get_Members(name, members);
  return members;
}

}  // namespace

Outcome Fill_From_Second_List(CommandRunner& runner, FillMode mode,
                              Members& slots) {
  LineReader list(paths::kSecondWaitList);
  if (!list.Opened()) {
    Say_Missing(paths::kSecondWaitList, ": ");
    return Outcome::kDone;
  }
  Outcome outcome = Outcome::kDone;
  Members working = slots;
  std::string line;
  while (list.Next(line)) {
    CleanString(line);
    if (line.empty()) continue;
    std::string disk(After_Last(line, '/'));
    if (!Contains(line, "/") || Disk_Index(disk) < 0) {
      // Outside the list's format: a partition built from it would be no
      // partition name that any record may hold.
      Note(std::string("skipping line \"") + line + "\" of " +
           paths::kSecondWaitList + ": it names no disk sda, sdb, sdc or sdd");
      continue;
    }

    std::string candidate = disk;
    if (mode == FillMode::kData)
      candidate += '2';
    else
      Partition_Suffix(candidate);

    std::string answer = candidate;
    outcome &= Partition_In_Use(runner, answer);
    if (answer != "1") {
      Say(candidate + " exist\n");
      continue;
    }
    // The first qualifying slot wins, even when a later one already holds
    // the candidate; a disk listed twice therefore takes one slot.
    for (std::string& slot : working) {
      if (slot == kSlotNull || slot.empty() || slot == candidate) {
        slot = candidate;
        break;
      }
    }
  }
  slots = working;
  return outcome;
}

Outcome Partition_In_Use(CommandRunner& runner, std::string& partition) {
  // Being in the nonraid record does not count as being in use: the
  // partition is taken out so that the caller can place it. The removal is
  // written at once, even when an array turns out to hold the partition.
  Outcome outcome = Outcome::kDone;
  if (Holds(Nonraid_Members(), partition))
    outcome = Remove_From_Nonraid(runner, partition);
  partition = Array_Holds(partition) ? "0" : "1";
  return outcome;
}

void Partition_Suffix(std::string& disk) {
  bool data_in_array = Disk_Index(disk) >= 0 && Array_Holds(disk + "2");
  disk += data_in_array ? '3' : '2';
}

Outcome Remove_From_Nonraid(CommandRunner& runner,
                            const std::string& partition) {
  Members kept;
  kept.fill(kSlotNull);
  std::size_t next = 0;
  for (const std::string& member : Nonraid_Members()) {
    if (member != partition && member != kSlotNull) kept[next++] = member;
  }
  return Replace_Table_Line(runner, kNonraidKey, Nonraid_Record(kept));
}
