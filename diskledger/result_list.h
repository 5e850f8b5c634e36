// The format result list: one line per formatted bay, "name,second,third",
// added only while no line holds the name yet.
#pragma once

#include <string>
#include <string_view>

#include "common/command_runner.h"
#include "common/outcome.h"

// `key` is replaced by "1" when no line of the result list contains it
// anywhere (or there is no list), by "0" otherwise.
void Check_File(std::string& key);

// Appends "name,second,third" to the result list unless a line already
// contains `name`. An existing list is copied with the new line into the
// temporary list, which is then copied over the list and removed; a list
// that does not exist yet is written directly. A temporary list that could
// not be written completely is never copied over the list, and the run
// fails.
Outcome Write_File(CommandRunner& runner, std::string_view name,
                   std::string_view second, std::string_view third);
