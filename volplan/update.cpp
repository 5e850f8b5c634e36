#include "volplan/update.h"

#include <climits>

#include "common/report.h"
#include "common/text.h"
#include "volplan/cli.h"
#include "volplan/fresh_layouts.h"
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

// A member field of a record: a slot that received no partition carries
// "null", never an empty field, which would shift every later field.
const std::string& Field(const std::string& member) {
  static const std::string null = "null";
  return member.empty() ? null : member;
}

std::string Member_Fields(const Members& members) {
  return Field(members[0]) + "," + Field(members[1]) + "," +
         Field(members[2]) + "," + Field(members[3]);
}

void Update_Nonraid() {
  std::string name = "normal";
  Members members;
  Get_Members(name, members);
  Fill_From_Second_List(FillMode::kData, members);
  Replace_Table_Line("nonraid", "nonraid," + Member_Fields(members) + "\n");
}

void Update_Status() {
  std::string code;
  Table_Status(code);
  Replace_Table_Line("status", "status," + code + "\n");
}

}  // namespace

void Next_Free_Array(std::string& name) {
  for (std::string_view slot : kArraySlots) {
    std::string slot_name(slot);
    Members members;
    Get_Members(slot_name, members);
    if (members[0] == "null") {
      name = slot;
      return;
    }
  }
}

void Get_New_Members(const std::string& level, Members& members) {
  Members data = {"", "", "", ""};
  Fill_From_Second_List(FillMode::kData, data);

  const NewMembersRow& row =
      New_Members_Row(Atoi_Value(g_run_texts.disk_count),
                      Atoi_Value(g_run_texts.configuration), level);
  Members remainder = {"null", "null", "null", "null"};
  if (row.remainder_fill) Fill_From_Second_List(FillMode::kRemainder, remainder);

  for (std::size_t i = 0; i < members.size(); ++i) {
    switch (row.members[i]) {
      case Source::kD1: members[i] = data[0]; break;
      case Source::kD2: members[i] = data[1]; break;
      case Source::kD3: members[i] = data[2]; break;
      case Source::kR1: members[i] = remainder[0]; break;
      case Source::kR2: members[i] = remainder[1]; break;
      case Source::kR3: members[i] = remainder[2]; break;
      case Source::kNull: members[i] = "null"; break;
      case Source::kKeep: break;
    }
  }
}

void Table_Status(std::string& code) {
  std::string name = "nonraid";
  Members members;
  Get_Members(name, members);
  bool nonraid_holds = false;
  for (const std::string& member : members)
    if (member != "null") nonraid_holds = true;

  bool array_holds = false;
  for (std::string_view slot : kArraySlots) {
    std::string slot_name(slot);
    Get_Members(slot_name, members);
    for (const std::string& member : members)
      if (member != "null") array_holds = true;
    if (array_holds) break;
  }
  code = !array_holds ? "0" : nonraid_holds ? "2" : "1";
}

void Update_After_Format(const std::string& level, const std::string& param,
                         const std::string& fs, const std::string& whole) {
  if (level == "normal") {
    Replace_Table_Line("filesystem", "filesystem," + fs + "\n");
    Update_Nonraid();
    Update_Status();
    return;
  }

  std::string slot;  // stays empty when no slot is free
  Next_Free_Array(slot);
  Members members = {"", "", "", ""};
  Get_New_Members(level, members);
  if (slot.empty()) {
    // A record under an empty key would replace every line of the table.
    Fail("no free array slot for the new " + level +
         " array; no array record written");
  } else {
    Replace_Table_Line(slot, slot + "," + level + "," + param + "," + whole +
                                 "," + Member_Fields(members) + "," + fs +
                                 "\n");
  }

  if (whole == "0") {
    // Looked for only now: the new array's record is in the table, so
    // this finds the next slot after it.
    std::string companion;
    Next_Free_Array(companion);
    // Not cleared: where no members are written for the linear level,
    // the new array's member texts stay.
    Get_New_Members("linear", members);
    // Finding the new array's own slot again means its record is not in
    // the table or holds no member; a linear record there would replace it.
    if (companion.empty() || companion == slot) {
      Fail("no free array slot for the linear companion of the new " +
           level + " array; no linear record written");
    } else {
      Replace_Table_Line(companion, companion + ",linear,-1," + whole + "," +
                                        Member_Fields(members) + "," + fs +
                                        "\n");
    }
  }

  if ((g_run_texts.configuration == "3" || g_run_texts.configuration == "10") &&
      g_run_texts.disk_count == "3")
    Update_Nonraid();
  Update_Status();
}
