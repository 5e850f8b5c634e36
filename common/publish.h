// Publishing a staging copy over a published file with the shell's cp.
//
// cp truncates the published file before it writes the new text, so a cp
// that stops half-way (a full filesystem, a failing device) would leave a
// half-written file where callers expect a complete one. The copy is
// therefore checked: when the published file does not end up holding
// exactly the staging copy's text, it gets its earlier text back.
#pragma once

#include <optional>
#include <string>

// The whole text of the regular file at `path`, or nothing when there is
// no readable regular file there.
std::optional<std::string> Read_Whole_File(const char* path);

enum class CopyOutcome {
  kCopied,     // the published file now holds the staging copy's text
  kNoStaging,  // there was no readable staging copy; cp ran and failed
  kFailed,     // the copy did not complete; the published file was restored
};

// Runs "cp <staging> <published>" through Run_Shell and checks its work as
// described above. The command runs in every case, exactly as given.
CopyOutcome Copy_Checked(const char* staging, const char* published);
