// The layout table: its records, and access to them in the live table.
//
// The layout table holds one record per line: "status", "filesystem",
// "nonraid" and the array records "md0".."md3". A record is found by plain
// substring search for its key, never by comparing its first field, and is
// changed by rewriting the whole table into the staging copy and copying
// that over the live table at once, so later steps of the same run read
// the change back from the file.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/command_runner.h"
#include "common/names.h"
#include "common/outcome.h"

// The four member texts of a record, m1..m4.
using Members = std::array<std::string, 4>;

// Longest record line, line end included, that the table format holds.
inline constexpr std::size_t kMaxRecordLine = 255;

// The level that stands for plain (non-RAID) disks, and for the nonraid
// record where callers name a record by a level.
inline constexpr char kPlainDisks[] = "normal";

// Slot markers that stand for a whole record of eight equal fields: the
// configuration cannot build the slot, or the slot is empty. "null" is
// also the text of an empty field.
inline constexpr char kSlotNone[] = "none";
inline constexpr char kSlotNull[] = "null";

// The records, each one line with its line end. A member slot that
// received no partition (an empty text) is written "null", never as an
// empty field, which would shift every later field.
std::string Status_Record(std::string_view code);
std::string Filesystem_Record(std::string_view fs);
std::string Nonraid_Record(const Members& members);
std::string Array_Record(std::string_view slot, std::string_view level,
                         std::string_view param, std::string_view whole,
                         const Members& members, std::string_view fs);
// The record of a whole slot marked `marker` (kSlotNone or kSlotNull).
std::string Slot_Record(std::string_view slot, std::string_view marker);

// Describes why `text`, about to be copied into a record as argument
// `what`, does not fit the table: empty, longer than `max_length`, holding
// ",", a carriage return or a line feed, or containing a record key (a
// lookup by substring would then find the wrong record). Empty when it
// fits.
std::string Record_Text_Problem(std::string_view what, std::string_view text,
                                std::size_t max_length);

// Fills `members` from the nonraid record or from array record `name`
// ("md0".."md3") of the live table; members that the record lacks, and all
// four when the table or the record is missing, read "null". The name
// "normal" stands for the nonraid record and is overwritten with "nonraid".
void Get_Members(std::string& name, Members& members);

// Copies the first live-table line containing `key`, without its line end,
// into `out`; "null" when no line contains it. With no live table `out`
// is left as it was.
void Get_Table_Line(std::string_view key, std::string& out);

// Rewrites the live table so that every line in which a reader finds `key`
// becomes `new_line` (which carries its own line end), through the staging
// copy; the staging copy stays for the commit. Refuses an empty key (it
// would match every line) and a new line that the format cannot hold.
// Without a live table nothing changes (the table is reported missing on
// standard output).
Outcome Replace_Table_Line(CommandRunner& runner, std::string_view key,
                           std::string_view new_line);
