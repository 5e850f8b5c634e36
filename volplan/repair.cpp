#include "volplan/repair.h"

#include <string_view>
#include <vector>

#include "common/names.h"
#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"

namespace {

// The fields of a linear record after its name, in stored order, with the
// longest text each may hold.
struct FieldLimit {
  const char* what;
  std::size_t longest;
};
constexpr FieldLimit kRecordFields[8] = {
    {"level", kMaxRepairLevel}, {"param", kMaxRepairParam},
    {"whole", kMaxRepairWhole}, {"m1", kMaxRepairMember},
    {"m2", kMaxRepairMember},   {"m3", kMaxRepairMember},
    {"m4", kMaxRepairMember},   {"fs", kMaxRepairFs},
};

// Whether the wait list marks `disk` as ready. Only the first line that
// contains the disk name is looked at, whatever kind of entry it is; the
// disk is ready when the text after that line's last "," is exactly "1".
// A line without any "," says nothing about readiness.
bool Wait_List_Says_Ready(std::string_view disk) {
  LineReader wait_list(paths::kWaitList);
  if (!wait_list.Opened()) return false;
  std::string line;
  while (wait_list.Next(line)) {
    if (!Contains(line, disk)) continue;
    CleanString(line);
    return Contains(line, ",") && After_Last(line, ',') == "1";
  }
  return false;
}

Outcome Leave_Unchanged(const std::string& name, const std::string& why) {
  return Fail("linear record " + name + " in " + paths::kLiveTable + " " + why +
              "; record left unchanged");
}

}  // namespace

void Check_Disk_Ready(std::string& member) {
  // A later disk name in the member overrides an earlier one; a member
  // naming no disk has no marker, and its empty name matches the first
  // wait-list line.
  std::string_view disk;
  const char* marker = nullptr;
  for (std::size_t i = 0; i < kDisks.size(); ++i) {
    if (Contains(member, kDisks[i])) {
      disk = kDisks[i];
      marker = paths::kReadinessMarkers[i];
    }
  }
  if (marker != nullptr && File_Exists(marker)) return;
  if (!Wait_List_Says_Ready(disk)) member = kSlotNull;
}

void Pack_Members(Members& members) {
  Members packed{kSlotNull, kSlotNull, kSlotNull, kSlotNull};
  std::size_t next = 0;
  for (const std::string& member : members)
    if (Contains(member, "sd")) packed[next++] = member;
  members = packed;
}

std::string Repair_Problem(const CommandLine& args) {
  if (Slot_Index(args.level1) >= 0) return "";
  return "level1 \"" + args.level1 +
         "\" names no array slot (md0, md1, md2 or md3)";
}

Outcome Repair_Linear(CommandRunner& runner, const std::string& name) {
  std::string line = kSlotNull;
  Get_Table_Line(name, line);
  if (!Contains(line, "linear")) return Outcome::kDone;

  // A record that fills the whole line buffer was cut from a longer line;
  // rewriting it would leave the rest of that line behind as a line.
  if (line.size() >= kMaxRecordLine)
    return Leave_Unchanged(name, "is longer than the table holds");
  // Field 0 is the name as stored; the rebuilt record carries `name`.
  std::vector<std::string_view> fields = Split_Fields(line);
  if (fields.size() < 9)
    return Leave_Unchanged(name, "has fewer than nine fields");
  for (std::size_t i = 0; i < 8; ++i) {
    if (fields[i + 1].size() > kRecordFields[i].longest)
      return Leave_Unchanged(
          name, std::string("has a field ") + kRecordFields[i].what +
                    " longer than " + std::to_string(kRecordFields[i].longest) +
                    " characters");
  }

  Members members;
  for (std::size_t i = 0; i < 4; ++i) members[i] = std::string(fields[4 + i]);
  for (std::string& member : members) Check_Disk_Ready(member);
  Pack_Members(members);

  // A record too long for the table is refused there, with a message.
  return Replace_Table_Line(
      runner, name,
      Array_Record(name, fields[1], fields[2], fields[3], members, fields[8]));
}
