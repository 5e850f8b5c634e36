// Output of the three programs.
//
// Standard output carries the system's own messages, exactly as callers
// expect them. Standard error carries this program's diagnostics, each as
// "program: message"; a diagnostic that says the run did not do its job
// also makes the run end with a non-zero status.
#pragma once

#include <string_view>

// Names the program in diagnostics; main sets it first thing.
void Set_Program_Name(const char* name);

// Writes one of the system's messages to standard output, unchanged.
void Say(std::string_view message);

// The system's "missing file" message, in the spacing the caller gives:
// `separator` stands between the path and "No such file or directory"
// (for example ": ", " : ", " :" or ":").
void Say_Missing(const char* path, std::string_view separator);

// A diagnostic on standard error that does not change the exit status
// (a skipped input line, say).
void Note(std::string_view message);

// A diagnostic on standard error for a failure: the run will exit with 1.
void Fail(std::string_view message);

// True once Fail() was called in this process.
bool Run_Failed();

// Flushes standard output at the end of a run; a write error there is a
// failure too. Returns the exit status the run has earned: 0 or 1.
int Finish_Run();
