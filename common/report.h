// Output of the three programs.
//
// Standard output carries the system's own messages, exactly as callers
// expect them. Standard error carries this program's diagnostics, each as
// "program: message".
#pragma once

#include <string_view>

#include "common/outcome.h"

// Names the program in diagnostics; each run sets it first thing. The one
// piece of process-wide state the programs keep.
void Set_Program_Name(const char* name);

// Writes one of the system's messages to standard output, unchanged.
void Say(std::string_view message);

// The system's "missing file" message, in the spacing the caller gives:
// `separator` stands between the path and "No such file or directory"
// (for example ": ", " : ", " :" or ":").
void Say_Missing(const char* path, std::string_view separator);

// A diagnostic on standard error that does not fail the run (a skipped
// input line, say).
void Note(std::string_view message);

// A diagnostic on standard error for a failure; returns kFailed, so that
// an operation can end with `return Fail("...")`.
Outcome Fail(std::string_view message);

// The exit status a run has earned: 0 when it did its job, 1 when it did
// not. Standard output is flushed first; a write error there is a failure
// too.
int Exit_Status(Outcome outcome);
