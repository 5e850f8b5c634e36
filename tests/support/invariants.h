// Promises every run of the three programs keeps, whatever its input and
// whatever fails around it. Written once, used by the fault tests and the
// fuzz targets (so no test framework here: each check returns the list of
// broken promises, empty when all were kept).
//
// - Every line a program writes into the layout table is one record of at
//   most 255 characters with its line end; every array record it writes
//   has nine non-empty fields.
// - The published files (live table and its flash copies, format result
//   list, creation list and its backup) are after any run either as they
//   were or a complete new version: every line that was not there before
//   is a whole, well-formed line of that file's format.
// - No staging copy is left that a later run would publish in a corrupted
//   state.
// - A program never ends by a signal.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace invariants {

// What stands at one path: nothing, a regular file (with its bytes), or
// something else (a directory, a symlink, ...).
struct FileState {
  enum class Kind { kMissing, kFile, kOther };
  Kind kind = Kind::kMissing;
  std::string content;
  bool operator==(const FileState& other) const {
    return kind == other.kind && content == other.content;
  }
};

// The watched files, by device path ("/etc/raidtab2web"), below a root.
using Snapshot = std::map<std::string, FileState>;

// Device paths of the files whose state the promises are about.
const std::vector<std::string>& Watched_Paths();

// Reads every watched path below `root` (the directory standing for "/").
Snapshot Take_Snapshot(const std::string& root);

// Problems of one line written into the layout table (line end included):
// too long, not ended by exactly one line feed, holding a carriage return
// or a zero byte, or not a well-formed status, filesystem, nonraid or
// array record. Empty when the line is a sound record.
std::vector<std::string> Record_Line_Problems(std::string_view line);

// True for a line of the creation list: "null\n" or "/dev/mdN\n", N 0..3.
bool Is_Creation_Line(std::string_view line);

// Problems of one result line: too long, not ended by its line feed, or
// not holding the three fields name, second field, third field.
std::vector<std::string> Result_Line_Problems(std::string_view line);

// Every promise above, checked between the snapshots taken before and
// after one run that ended with `exit_status` (-N when it ended by signal
// N). Each problem names the file and the line.
std::vector<std::string> Check_Run(const Snapshot& before,
                                   const Snapshot& after, int exit_status);

// The lines a run may carry over from a file as it stood before: its whole
// lines, the pieces a 256-byte line buffer cuts them into, those pieces cut
// at a zero byte, each also closed with a line end of its own.
std::set<std::string> Carried_Lines(const FileState& state);

// Splits a file's text into its lines, each with its line end (the last
// line may lack one).
std::vector<std::string> Lines_Of(std::string_view text);

}  // namespace invariants
