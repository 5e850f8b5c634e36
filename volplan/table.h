// Record access over the live layout table.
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

// The four member texts of a record, m1..m4.
using Members = std::array<std::string, 4>;

// Longest record line, line end included, that the table format holds.
inline constexpr std::size_t kMaxRecordLine = 255;

// Fills `members` from the nonraid record or from array record `name`
// ("md0".."md3") of the live table; members that the record lacks, and all
// four when the table or the record is missing, read "null". The name
// "normal" stands for the nonraid record and is overwritten with "nonraid".
void Get_Members(std::string& name, Members& members);

// Copies the first live-table line containing `key`, without its line end,
// into `out`; "null" when no line contains it. With no live table `out`
// is left as it was.
void Get_Table_Line(std::string_view key, std::string& out);

// Rewrites the live table so that every line containing `key` becomes
// `new_line` (which carries its own line end), through the staging copy.
// Refuses, on standard error, an empty key (it would match every line) and
// a new line that the format cannot hold; a staging copy that cannot be
// written completely is removed and nothing is copied over the live table.
void Replace_Table_Line(std::string_view key, std::string_view new_line);
