// What a fresh array table holds, as data: the status and nonraid records
// chosen by the texts of the configuration number and disk count, and the
// four array records chosen by their numeric values.
//
// An array record is written from a form such as
// "md0,{level1},{param1},1,sda2,sdb2,null,null,{fs}", in which {level1},
// {level2}, {param1}, {param2} and {fs} stand for those command-line
// texts, copied verbatim; or it is one of the two slot markers: "none" (the
// configuration cannot build this slot with this many disks) and "null"
// (an empty slot).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "volplan/arguments.h"

// A range of disk counts, both ends included.
struct DiskCounts {
  int low;
  int high;
};

// One row of the decision table: configuration number, disk counts, and
// the forms of the records md0, md1, md2, md3.
struct FreshLayout {
  int config;
  DiskCounts disks;
  std::array<const char*, 4> records;
};

// The row for a configuration number and disk count. A configuration
// number outside 1..11 gets "none" records for md0 and md1 and empty
// slots md2 and md3, so that the table still has its seven records.
const FreshLayout& Fresh_Layout(int config, int disks);

// The status record of a fresh table ("status,0\n" for plain disks).
std::string Fresh_Status_Record(const CommandLine& args);

// The nonraid record of a fresh array table.
std::string Fresh_Nonraid_Record(std::string_view config,
                                 std::string_view disks);

// The record line, line end included, that `form` gives for `slot`.
std::string Expand_Record(std::string_view slot, std::string_view form,
                          const CommandLine& args);

// A command-line text that array record forms can substitute.
struct Placeholder {
  std::string_view mark;           // "{level1}"
  std::string_view name;           // "level1"
  std::string CommandLine::*text;  // &CommandLine::level1
};
inline constexpr std::array<Placeholder, 5> kPlaceholders = {{
    {"{level1}", "level1", &CommandLine::level1},
    {"{level2}", "level2", &CommandLine::level2},
    {"{param1}", "param1", &CommandLine::param1},
    {"{param2}", "param2", &CommandLine::param2},
    {"{fs}", "fs", &CommandLine::fs},
}};
