// The one way the programs change a published file.
//
// A published file (the layout table and its flash copies, the format
// result list, the creation list and its backup) may be opened by its
// readers at any time, so it must always hold either its earlier version
// or a complete new one. A new version is therefore written completely
// into its staging file first, and only then copied or moved over the
// published file by the command the program's sequence prescribes. cp
// truncates the published file before it writes, so every copy is checked
// and, when it did not complete, undone. A few files are written in place
// instead, without a staging file; they get their earlier text back when
// the new one does not reach them completely.
//
// Every failure is reported here, in one wording for all programs, each
// message followed by "; PUBLISHED left unchanged; LOST" (the first three)
// or "; PUBLISHED left as it was; LOST" (the last two):
//   cannot create STAGING: REASON
//   cannot read SOURCE completely
//   cannot write STAGING completely
//   cannot copy STAGING over PUBLISHED completely
//   cannot move STAGING to PUBLISHED
// where LOST says what the run did not do ("md0 not queued"). A file
// written in place reads "cannot create PUBLISHED: REASON; LOST" and
// "cannot write PUBLISHED completely; PUBLISHED left as it was; LOST".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_runner.h"
#include "common/outcome.h"
#include "common/text.h"

// One change of a published file.
struct Publication {
  const char* staging;    // where the new version is written first;
                          // nullptr: it is written in place
  const char* published;  // the file its readers open
  std::string lost;       // what the run does not do when the change
                          // fails, for the diagnostics; may be empty
  // A backup copy that always holds the same version as the published
  // file; nullptr: none.
  const char* backup = nullptr;
  // Only a regular file is written at the staging path: anything else
  // standing there (a directory, a symlink) is left alone, neither
  // written through nor removed, and the new version is not written.
  bool regular_staging_only = false;
};

// The whole text of the regular file at `path`, or nothing when there is
// no readable regular file there.
std::optional<std::string> Read_Whole_File(const char* path);

// A new version of a published file, being written: into its staging
// file, or in place. Every write is checked.
class NewVersion {
 public:
  // What a carried line becomes in the new version (the line itself, to
  // keep it). `line` holds the whole line as stored, line end included.
  using LineChange = std::function<std::string_view(const std::string& line)>;

  // Creates the staging file (or the published file, in place), or
  // truncates the one that stands there.
  explicit NewVersion(Publication publication);
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;

  bool Opened() const { return file_ && file_->Opened(); }
  void Write(std::string_view text);

  // Carries every line of `source` over, whole and byte for byte: lines
  // of any length, zero bytes and all, a last line without its line end as
  // it is. Each line is written as `change` gives it. A line cut short or
  // split would move every later line of a slot-numbered file, or glue a
  // new record to the rest of an old line.
  void Carry_Lines(LineReader& source, const LineChange& change);

  // Notes that a source of the new version, at `path`, could not be read
  // to its end: the new version is then not complete.
  void Source_Failed(const char* path) { unread_ = path; }

  // Done when the file opened, every byte written reached it and every
  // source was read to its end. Otherwise the new version is dropped, the
  // failure reported and kFailed returned: a partial staging file is
  // removed; a file written in place gets its earlier text back, or is
  // removed when nothing stood there before.
  Outcome Finish();

 private:
  std::string Lost() const;

  Publication publication_;
  std::optional<std::string> earlier_text_;  // in place: what it replaces
  bool existed_ = false;                     // in place: something stood there
  std::string refusal_;                      // why the file was not opened
  std::optional<OutFile> file_;
  std::string unread_;  // a source not read to its end, if any
};

// Runs "cp STAGING PUBLISHED" through `runner` and checks its work: when
// the published file does not end up holding exactly the staging file's
// text, it gets its earlier text back (or is removed again when the copy
// created it) and the failure is reported. Then, with a backup, "cp
// STAGING BACKUP" alike; when that copy does not complete, the published
// file too gets its earlier text back, so that the two keep one version.
// Without a readable staging file cp fails on its own, as the programs'
// sequences expect when no new version was written, and nothing is
// reported.
Outcome Copy_Over(CommandRunner& runner, const Publication& publication);

// Runs "mv STAGING PUBLISHED" through `runner`; a failure is reported.
Outcome Move_Over(CommandRunner& runner, const Publication& publication);

// Runs "rm STAGING" through `runner`, as the sequences prescribe after
// publishing; what it says is not looked at.
void Remove_Staging(CommandRunner& runner, const Publication& publication);
