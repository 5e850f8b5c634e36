// Ordering and publishing the format result list: one line per bay, in
// bay order, nothing else.
#pragma once

#include <string>

#include "common/command_runner.h"
#include "common/outcome.h"

// `key` holds a bay label; it is replaced by the last result list line
// that contains it, exactly as read (line end included), or by "null".
// A missing list is reported on standard output. Returns false when the
// list could not be read to its end.
bool Get_List_Info(std::string& key);

// Rebuilds the list in bay order in the temporary list, copies that to the
// result log and moves it over the list. A temporary list that could not
// be written completely is removed and neither copied nor moved; that,
// and a failing move, fails the run.
Outcome List_Sort(CommandRunner& runner);
