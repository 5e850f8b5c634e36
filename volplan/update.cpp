#include "volplan/update.h"

#include <climits>

#include "common/names.h"
#include "common/report.h"
#include "common/text.h"
#include "volplan/second_list.h"

namespace {

// Which members a new array gets, by disk count, configuration number
// and level. D1..D3 are the data-mode fill's slots, R1..R3 the
// remainder-mode fill's; kKeep leaves the member text as it was.
enum class Source { kD1, kD2, kD3, kR1, kR2, kR3, kNull, kKeep };
using MemberSources = std::array<Source, 4>;

struct Values {
  int low;
  int high;
  bool Has(int value) const { return low <= value && value <= high; }
};
constexpr Values Exactly(int value) { return {value, value}; }
constexpr Values Between(int low, int high) { return {low, high}; }
constexpr Values kAnyOtherValue = {INT_MIN, INT_MAX};

constexpr const char* kAnyOtherLevel = nullptr;

struct NewMembersRow {
  Values disks;
  Values config;
  const char* level;
  bool remainder_fill;
  MemberSources members;
};

constexpr Source D1 = Source::kD1, D2 = Source::kD2, D3 = Source::kD3;
constexpr Source R1 = Source::kR1, R2 = Source::kR2, R3 = Source::kR3;
constexpr Source kNull = Source::kNull, kKeep = Source::kKeep;
constexpr MemberSources kUnchanged = {kKeep, kKeep, kKeep, kKeep};

// Rows are tried in order; the first that matches wins.
constexpr NewMembersRow kNewMembers[] = {
    {Exactly(3), Between(1, 2), "linear", true, {R1, R2, R3, kNull}},
    {Exactly(3), Between(1, 2), kAnyOtherLevel, false, {D1, D2, D3, kNull}},
    {Exactly(3), Exactly(3), "raid1", false, {D1, D2, kNull, kNull}},
    {Exactly(3), Exactly(3), kAnyOtherLevel, false, kUnchanged},
    {Exactly(3), Exactly(4), "linear", true, {R1, R2, R3, kNull}},
    {Exactly(3), Exactly(4), kAnyOtherLevel, false, {D1, D2, kNull, kNull}},
    {Exactly(3), Exactly(10), "linear", true, {R1, R2, kNull, kNull}},
    {Exactly(3), Exactly(10), kAnyOtherLevel, false, {D1, D2, kNull, kNull}},
    {Exactly(3), kAnyOtherValue, kAnyOtherLevel, false, kUnchanged},
    {Exactly(2), Between(1, 2), "linear", true, {R1, R2, kNull, kNull}},
    {Exactly(2), Between(1, 2), kAnyOtherLevel, false, {D1, D2, kNull, kNull}},
    {Exactly(2), kAnyOtherValue, kAnyOtherLevel, false, kUnchanged},
    {kAnyOtherValue, kAnyOtherValue, kAnyOtherLevel, false, kUnchanged},
};

const NewMembersRow& New_Members_Row(int disks, int config,
                                     const std::string& level) {
  for (const NewMembersRow& row : kNewMembers) {
    if (row.disks.Has(disks) && row.config.Has(config) &&
        (row.level == kAnyOtherLevel || level == row.level))
      return row;
  }
  return kNewMembers[std::size(kNewMembers) - 1];
}

Outcome Update_Nonraid(CommandRunner& runner) {
  std::string name = kPlainDisks;
  Members members;
  Get_Members(name, members);
  Outcome outcome = Fill_From_Second_List(runner, FillMode::kData, members);
  outcome &= Replace_Table_Line(runner, kNonraidKey, Nonraid_Record(members));
  return outcome;
}

Outcome Update_Status(CommandRunner& runner) {
  std::string code;
  Table_Status(code);
  return Replace_Table_Line(runner, kStatusKey, Status_Record(code));
}

// The whole flag of the new array: "1" (no companion linear array) for
// configurations 1 and 3, else "0".
std::string Whole_Flag(const RunTexts& texts) {
  int config = Atoi_Value(texts.configuration);
  return config == 1 || config == 3 ? "1" : "0";
}

Outcome Update_Plain_Disks(CommandRunner& runner, const CommandLine& args) {
  Outcome outcome =
      Replace_Table_Line(runner, kFilesystemKey, Filesystem_Record(args.fs));
  outcome &= Update_Nonraid(runner);
  outcome &= Update_Status(runner);
  return outcome;
}

}  // namespace

void Next_Free_Array(std::string& name) {
  for (std::string_view slot : kArraySlots) {
    std::string slot_name(slot);
    Members members;
    Get_Members(slot_name, members);
    if (members[0] == kSlotNull) {
      name = slot;
      return;
    }
  }
}

Outcome Get_New_Members(CommandRunner& runner, const std::string& level,
                        const RunTexts& texts, Members& members) {
  Members data = {"", "", "", ""};
  Outcome outcome = Fill_From_Second_List(runner, FillMode::kData, data);

  const NewMembersRow& row = New_Members_Row(
      Atoi_Value(texts.disk_count), Atoi_Value(texts.configuration), level);
  Members remainder = {kSlotNull, kSlotNull, kSlotNull, kSlotNull};
  if (row.remainder_fill)
    outcome &= Fill_From_Second_List(runner, FillMode::kRemainder, remainder);

  for (std::size_t i = 0; i < members.size(); ++i) {
    switch (row.members[i]) {
      case Source::kD1: members[i] = data[0]; break;
      case Source::kD2: members[i] = data[1]; break;
      case Source::kD3: members[i] = data[2]; break;
      case Source::kR1: members[i] = remainder[0]; break;
      case Source::kR2: members[i] = remainder[1]; break;
      case Source::kR3: members[i] = remainder[2]; break;
      case Source::kNull: members[i] = kSlotNull; break;
      case Source::kKeep: break;
    }
  }
  return outcome;
}

void Table_Status(std::string& code) {
  std::string name = kNonraidKey;
  Members members;
  Get_Members(name, members);
  bool nonraid_holds = false;
  for (const std::string& member : members)
    if (member != kSlotNull) nonraid_holds = true;

  bool array_holds = false;
  for (std::string_view slot : kArraySlots) {
    std::string slot_name(slot);
    Get_Members(slot_name, members);
    for (const std::string& member : members)
      if (member != kSlotNull) array_holds = true;
    if (array_holds) break;
  }
  code = !array_holds ? "0" : nonraid_holds ? "2" : "1";
}

std::string Update_Problem(const CommandLine& args) {
  std::string problem =
      Record_Text_Problem("level1", args.level1, kMaxUpdateLevel);
  if (problem.empty())
    problem = Record_Text_Problem("fs", args.fs, kMaxUpdateFs);
  if (problem.empty() && args.level1 != kPlainDisks)
    problem = Record_Text_Problem("param1", args.param1, kMaxUpdateParam);
  return problem;
}

Outcome Update_After_Format(CommandRunner& runner, const CommandLine& args) {
  if (args.level1 == kPlainDisks) return Update_Plain_Disks(runner, args);

  const RunTexts texts{args.config, args.disks};
  const std::string& level = args.level1;
  const std::string whole = Whole_Flag(texts);
  Outcome outcome = Outcome::kDone;

  std::string slot;  // stays empty when no slot is free
  Next_Free_Array(slot);
  Members members = {"", "", "", ""};
  outcome &= Get_New_Members(runner, level, texts, members);
  if (slot.empty()) {
    // A record under an empty key would replace every line of the table.
    outcome &= Fail("no free array slot for the new " + level +
                    " array; no array record written");
  } else {
    outcome &= Replace_Table_Line(
        runner, slot,
        Array_Record(slot, level, args.param1, whole, members, args.fs));
  }

  if (whole == "0") {
    // Looked for only now: the new array's record is in the table, so
    // this finds the next slot after it.
    std::string companion;
    Next_Free_Array(companion);
    // Not cleared: where no members are written for the linear level,
    // the new array's member texts stay.
    outcome &= Get_New_Members(runner, "linear", texts, members);
    // Finding the new array's own slot again means its record is not in
    // the table or holds no member; a linear record there would replace it.
    if (companion.empty() || companion == slot) {
      outcome &=
          Fail("no free array slot for the linear companion of the new " +
               level + " array; no linear record written");
    } else {
      outcome &= Replace_Table_Line(
          runner, companion,
          Array_Record(companion, "linear", "-1", whole, members, args.fs));
    }
  }

  if ((texts.configuration == "3" || texts.configuration == "10") &&
      texts.disk_count == "3")
    outcome &= Update_Nonraid(runner);
  outcome &= Update_Status(runner);
  return outcome;
}
