#include "volplan/fresh_layouts.h"

#include <climits>

#include "volplan/table.h"

namespace {

constexpr DiskCounts Exactly(int count) { return {count, count}; }
constexpr DiskCounts AtMost(int count) { return {INT_MIN, count}; }
constexpr DiskCounts AtLeast(int count) { return {count, INT_MAX}; }
// Every disk count the rows above it for the same configuration left over.
constexpr DiskCounts kAnyOther = {INT_MIN, INT_MAX};

constexpr const char* kNone = kSlotNone;
constexpr const char* kNull = kSlotNull;

// The decision table, row for row. Rows are tried in order and the first
// that matches wins, so each configuration's "any other" row comes last.
//
// Rows that differ from their neighbours on purpose (the web interface and
// the array creation read them this way): the fixed param "-1" in md0 of
// configuration 3 with 4 disks and in md2 of configuration 10 with 4
// disks; the linear records' param and whole of "-1"/"0", "-1"/"null",
// "null"/"null" or "-1"/"1"; linear arrays that join data partitions
// (sdc2, sdd2, sda2, sdb2) with remainder partitions; configuration 1
// with 5 or more disks writing an empty md1 where 1 disk or less writes
// "none"; configurations 5 and 7 being the same table.
// clang-format off
constexpr FreshLayout kFreshLayouts[] = {
    {1, AtMost(1), {kNone, kNone, kNull, kNull}},
    {1, Exactly(2), {"md0,{level1},{param1},1,sda2,sdb2,null,null,{fs}", kNull, kNull, kNull}},
    {1, Exactly(3), {"md0,{level1},{param1},1,sda2,sdb2,sdc2,null,{fs}", kNull, kNull, kNull}},
    {1, Exactly(4), {"md0,{level1},{param1},1,sda2,sdb2,sdc2,sdd2,{fs}", kNull, kNull, kNull}},
    {1, AtLeast(5), {kNone, kNull, kNull, kNull}},

    {2, Exactly(2), {"md0,{level1},{param1},0,sda2,sdb2,null,null,{fs}",
                     "md1,linear,-1,0,sda3,sdb3,null,null,{fs}", kNull, kNull}},
    {2, Exactly(3), {"md0,{level1},{param1},0,sda2,sdb2,sdc2,null,{fs}",
                     "md1,linear,-1,0,sda3,sdb3,sdc3,null,{fs}", kNull, kNull}},
    {2, Exactly(4), {"md0,{level1},{param1},0,sda2,sdb2,sdc2,sdd2,{fs}",
                     "md1,linear,-1,0,sda3,sdb3,sdc3,sdd3,{fs}", kNull, kNull}},
    {2, kAnyOther, {kNone, kNone, kNull, kNull}},

    {3, Exactly(3), {"md0,{level1},{param1},1,sda2,sdb2,null,null,{fs}", kNull, kNull, kNull}},
    {3, Exactly(4), {"md0,{level1},-1,1,sda2,sdb2,sdc2,null,{fs}", kNull, kNull, kNull}},
    {3, kAnyOther, {kNone, kNone, kNull, kNull}},

    {4, Exactly(3), {"md0,{level1},{param1},0,sda2,sdb2,null,null,{fs}",
                     "md1,linear,-1,null,sda3,sdb3,sdc2,null,{fs}", kNull, kNull}},
    {4, Exactly(4), {"md0,{level1},{param1},0,sda2,sdb2,sdc2,null,{fs}",
                     "md1,linear,null,null,sda3,sdb3,sdc3,sdd2,{fs}", kNull, kNull}},
    {4, kAnyOther, {kNone, kNone, kNull, kNull}},

    {5, Exactly(4), {"md0,{level1},{param1},1,sda2,sdb2,null,null,{fs}",
                     "md1,{level1},{param2},1,sdc2,sdd2,null,null,{fs}", kNull, kNull}},
    {5, kAnyOther, {kNone, kNone, kNull, kNull}},

    {6, Exactly(4), {"md0,{level1},{param1},0,sda2,sdb2,null,null,{fs}",
                     "md1,linear,-1,1,sda3,sdb3,sdc2,sdd2,{fs}", kNull, kNull}},
    {6, kAnyOther, {kNone, kNone, kNull, kNull}},

    {7, Exactly(4), {"md0,{level1},{param1},1,sda2,sdb2,null,null,{fs}",
                     "md1,{level1},{param2},1,sdc2,sdd2,null,null,{fs}", kNull, kNull}},
    {7, kAnyOther, {kNone, kNone, kNull, kNull}},

    {8, Exactly(4), {"md0,{level1},{param1},0,sdc2,sdd2,null,null,{fs}",
                     "md1,linear,null,null,sda2,sdb2,sdc3,sdd3,{fs}", kNull, kNull}},
    {8, kAnyOther, {kNone, kNone, kNull, kNull}},

    {9, Exactly(4), {"md0,{level1},{param1},0,sda2,sdb2,null,null,{fs}",
                     "md1,linear,null,null,sda3,sdb3,null,null,{fs}",
                     "md2,{level2},{param2},0,sdc2,sdd2,null,null,{fs}",
                     "md3,linear,null,null,sdc3,sdd3,null,null,{fs}"}},
    {9, kAnyOther, {kNone, kNone, kNone, kNone}},

    {10, Exactly(3), {"md0,{level1},{param1},0,sda2,sdb2,null,null,{fs}",
                      "md1,linear,null,null,sda3,sdb3,null,null,{fs}", kNull, kNull}},
    {10, Exactly(4), {"md0,{level1},{param1},0,sda2,sdb2,null,null,{fs}",
                      "md1,linear,null,null,sda3,sdb3,null,null,{fs}",
                      "md2,{level2},-1,1,sdc2,sdd2,null,null,{fs}", kNull}},
    {10, kAnyOther, {kNone, kNone, kNone, kNull}},

    {11, Exactly(4), {"md0,{level1},{param1},0,sda2,sdb2,null,null,{fs}",
                      "md1,{level1},{param1},0,sdc2,sdd2,null,null,{fs}",
                      "md2,linear,-1,1,sda3,sdb3,sdc3,sdd3,{fs}", kNull}},
    {11, kAnyOther, {kNone, kNone, kNone, kNull}},
};
// clang-format on

// A configuration number no row names: md0 and md1 say the configuration
// cannot be built, and the table keeps all seven records, so that a later
// fresh table or update finds every record it replaces.
constexpr FreshLayout kUnknownConfiguration = {
    0, kAnyOther, {kNone, kNone, kNull, kNull}};

// The nonraid record of an array table, by the texts of the configuration
// number and the disk count (nullptr: any text). These compare texts, not
// numbers: "03" is not "3" and "04" is not "4".
struct NonraidRule {
  const char* config;
  const char* disks;
  const char* record;
};
constexpr NonraidRule kNonraidRules[] = {
    {"3", "4", "nonraid,sdd2,null,null,null\n"},
    {"3", nullptr, "nonraid,sdc2,null,null,null\n"},
    {"10", "4", "nonraid,sdc2,sdd2,null,null\n"},
    {"10", nullptr, "nonraid,sdc2,null,null,null\n"},
    {nullptr, nullptr, "nonraid,null,null,null,null\n"},
};

bool Matches(const char* rule, std::string_view text) {
  return rule == nullptr || text == rule;
}

}  // namespace

const FreshLayout& Fresh_Layout(int config, int disks) {
  for (const FreshLayout& row : kFreshLayouts) {
    if (row.config == config && row.disks.low <= disks &&
        disks <= row.disks.high)
      return row;
  }
  return kUnknownConfiguration;
}

std::string Fresh_Status_Record(const CommandLine& args) {
  // Status 2 goes with the configurations whose nonraid record holds
  // members, by the same text comparison as the nonraid record.
  if (args.level1 == kPlainDisks) return Status_Record("0");
  if (args.config == "3" || args.config == "10") return Status_Record("2");
  return Status_Record("1");
}

std::string Fresh_Nonraid_Record(std::string_view config,
                                 std::string_view disks) {
  for (const NonraidRule& rule : kNonraidRules) {
    if (Matches(rule.config, config) && Matches(rule.disks, disks))
      return rule.record;
  }
  return "";  // not reached: the last rule matches everything
}

namespace {
constexpr bool Marks_Open_With_Brace() {
  for (const Placeholder& placeholder : kPlaceholders)
    if (placeholder.mark.empty() || placeholder.mark[0] != '{') return false;
  return true;
}
}  // namespace

std::string Expand_Record(std::string_view slot, std::string_view form,
                          const CommandLine& args) {
  if (form == kSlotNone || form == kSlotNull) return Slot_Record(slot, form);
  // Placeholders are replaced in one pass over the form, so a substituted
  // text is never scanned for placeholders itself. Every placeholder opens
  // with "{": the text up to the next "{" is copied as it stands.
  static_assert(Marks_Open_With_Brace(), "placeholders must open with {");
  std::string record;
  record.reserve(128);  // a record line of the longest allowed form
  std::size_t at = 0;
  while (at < form.size()) {
    std::size_t brace = form.find('{', at);
    if (brace == std::string_view::npos) brace = form.size();
    record.append(form.substr(at, brace - at));
    at = brace;
    if (at == form.size()) break;
    bool substituted = false;
    for (const Placeholder& placeholder : kPlaceholders) {
      if (form.substr(at, placeholder.mark.size()) == placeholder.mark) {
        record += args.*placeholder.text;
        at += placeholder.mark.size();
        substituted = true;
        break;
      }
    }
    if (!substituted) record += form[at++];
  }
  return record + "\n";
}
