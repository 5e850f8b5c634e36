// Which argument texts a run of volplan can accept.
//
// Every text that ends up inside a table record must keep the record one
// line of comma-separated fields that substring lookups read correctly, so
// it may not be empty, hold "," or a line end, or contain a record key.
#pragma once

#include <string>
#include <string_view>

#include "volplan/cli.h"

// Longest texts the run keeps (the limits of the table format).
inline constexpr std::size_t kMaxConfigText = 3;
inline constexpr std::size_t kMaxDiskCountText = 7;
inline constexpr std::size_t kMaxOperationText = 7;
inline constexpr std::size_t kMaxUpdateLevel = 63;
inline constexpr std::size_t kMaxUpdateFs = 31;
inline constexpr std::size_t kMaxUpdateParam = 11;

// Describes why `text`, about to be copied into a record as argument
// `what`, does not fit the table: empty, longer than `max_length`, holding
// ",", a carriage return or a line feed, or containing a record key.
// Empty when it fits.
std::string Record_Text_Problem(std::string_view what, std::string_view text,
                                std::size_t max_length);

// Describes the first argument that operation `op` (after the forcing
// rule) cannot accept; empty when the run may go ahead.
std::string Argument_Problem(const CommandLine& args, std::string_view op);
