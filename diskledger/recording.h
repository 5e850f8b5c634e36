// Recording format results: for one named device or array (explicit mode),
// or for every array selected in the wait list together with its partner
// linear array (wait-list mode).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/command_runner.h"
#include "common/outcome.h"

// Longest wait-list tokens an entry may carry: the name (token 0) and the
// second field (token 3); the device path (token 2) and the whole flag
// (token 5). An entry with a longer one is skipped.
inline constexpr std::size_t kMaxEntryToken = 63;
inline constexpr std::size_t kMaxEntryShortToken = 31;

// Longest name a result line is recorded under.
inline constexpr std::size_t kMaxResultName = 63;

// Maps `target` to its bay and records "target,second,third" for it.
Outcome Record_Target(CommandRunner& runner, std::string target,
                      std::string_view second, std::string_view third);

// Records a line for every wait-list entry that mentions "raid" or
// "linear" and whose selection flag (token 6) reads as 1, with token 3 as
// its second field, and one for its partner linear array too when its
// whole flag (token 5) is exactly "0" and the partner maps to a bay. No
// wait list: nothing is recorded, silently.
Outcome Record_Wait_List(CommandRunner& runner, std::string_view third);
