#include "volplan/second_list.h"

#include <string_view>

#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"
#include "volplan/fresh_layouts.h"

namespace {

constexpr std::string_view kDisks[4] = {"sda", "sdb", "sdc", "sdd"};

bool Is_Disk_Name(std::string_view name) {
  for (std::string_view disk : kDisks)
    if (name == disk) return true;
  return false;
}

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
  std::string name = "nonraid";
  Members members;
  Get_Members(name, members);
  return members;
}

}  // namespace

void Fill_From_Second_List(FillMode mode, Members& slots) {
  Members working = slots;
  LineReader list(paths::kSecondWaitList);
  if (!list.Opened()) {
    Say_Missing(paths::kSecondWaitList, ": ");
    return;
  }
  std::string line;
  while (list.Next(line)) {
    CleanString(line);
    if (line.empty()) continue;
    std::string disk(After_Last(line, '/'));
    if (!Contains(line, "/") || !Is_Disk_Name(disk)) {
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
    Partition_In_Use(answer);
    if (answer != "1") {
      Say(candidate + " exist\n");
      continue;
    }
    // The first qualifying slot wins, even when a later one already holds
    // the candidate; a disk listed twice therefore takes one slot.
    for (std::string& slot : working) {
      if (slot == "null" || slot.empty() || slot == candidate) {
        slot = candidate;
        break;
      }
    }
  }
  slots = working;
}

void Partition_In_Use(std::string& partition) {
  // Being in the nonraid record does not count as being in use: the
  // partition is taken out so that the caller can place it. The removal is
  // written at once, even when an array turns out to hold the partition.
  if (Holds(Nonraid_Members(), partition)) Remove_From_Nonraid(partition);
  partition = Array_Holds(partition) ? "0" : "1";
}

void Partition_Suffix(std::string& disk) {
  bool data_in_array = Is_Disk_Name(disk) && Array_Holds(disk + "2");
  disk += data_in_array ? '3' : '2';
}

void Remove_From_Nonraid(const std::string& partition) {
  Members kept;
  kept.fill("null");
  std::size_t next = 0;
  for (const std::string& member : Nonraid_Members()) {
    if (member != partition && member != "null") kept[next++] = member;
  }
  Replace_Table_Line("nonraid", "nonraid," + kept[0] + "," + kept[1] + "," +
                                    kept[2] + "," + kept[3] + "\n");
}
