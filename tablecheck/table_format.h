// Whether a text is a complete, well-formed layout table.
//
// A layout table is exactly seven records, one a line, each line ended by
// a line feed: status, filesystem, nonraid, md0, md1, md2, md3. Every
// table volplan writes has this shape (a fresh table writes all seven; the
// updates and the repair replace whole records in place). A copy cut short
// can still look like a table (a cp stopped at a line boundary leaves
// whole lines), so the judgement is strict: the seven records in order,
// each with the fields its kind allows, nothing missing, nothing more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/names.h"

// Longest line of a table, line end included: every reader reads lines
// into 256-byte buffers.
inline constexpr std::size_t kMaxTableLine = 255;

// Records of a table, in order: kRecordKeys of common/names.h.
inline constexpr std::size_t kTableRecords = kRecordKeys.size();

// Longest text a complete table can have.
inline constexpr std::size_t kMaxTableSize = kTableRecords * kMaxTableLine;

// Describes the first thing that keeps `text` from being a complete,
// well-formed layout table (for example "line 4: md0 record ends without
// a line feed"); empty when it is one.
std::string Table_Text_Problem(std::string_view text);
