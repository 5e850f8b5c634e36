// Ordering and publishing the format result list: one line per bay, in
// bay order, nothing else.
#pragma once

#include <string>

// `key` holds a bay label; it is replaced by the last result list line
// that contains it, exactly as read (line end included), or by "null".
// A missing list is reported on standard output. Returns false when the
// list could not be read to its end.
bool Get_List_Info(std::string& key);

// Rebuilds the list in bay order in the temporary list, copies that to the
// result log and moves it over the list. Returns the status of the move
// (-1 when it did not run because the temporary list could not be written
// completely). A failure is reported on standard error and fails the run.
int List_Sort();
