#include "volplan/table.h"

#include <cstdio>
#include <vector>

#include "common/paths.h"
#include "common/publish.h"
#include "common/report.h"
#include "common/shell.h"
#include "common/text.h"

void Get_Members(std::string& name, Members& members) {
  members.fill("null");
  LineReader table(paths::kLiveTable);
  if (!table.Opened()) {
    Say_Missing(paths::kLiveTable, ": ");
    return;
  }
  if (name == "normal") name = "nonraid";

  std::string line;
  while (table.Next(line)) {
    CleanString(line);
    if (!Contains(line, name)) continue;

    std::vector<std::string_view> fields = Split_Fields(line);
    // Field 0 is the record name; the members follow the nonraid name
    // directly, but come after level, param and whole in array records.
    std::size_t first_member = name == "nonraid" ? 1 : 4;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (first_member + i < fields.size())
        members[i].assign(fields[first_member + i]);
    }
    return;
  }
}

void Get_Table_Line(std::string_view key, std::string& out) {
  LineReader table(paths::kLiveTable);
  if (!table.Opened()) return;
  std::string line;
  while (table.Next(line)) {
    CleanString(line);
    if (Contains(line, key)) {
      out = line;
      return;
    }
  }
  out = "null";
}

namespace {

// A record line the table can hold: one line of at most 255 characters,
// ended by its line feed.
bool Is_Record_Line(std::string_view line) {
  return !line.empty() && line.size() <= kMaxRecordLine &&
         line.find('\n') == line.size() - 1 &&
         line.find('\r') == std::string_view::npos &&
         line.find('\0') == std::string_view::npos;
}

}  // namespace

void Replace_Table_Line(std::string_view key, std::string_view new_line) {
  if (key.empty()) {
    Fail("refusing to replace records under an empty key");
    return;
  }
  if (!Is_Record_Line(new_line)) {
    Fail(std::string("record for ") + std::string(key) +
         " does not fit the table format; table left unchanged");
    return;
  }

  LineReader table(paths::kLiveTable);
  if (!table.Opened()) {
    Say_Missing(paths::kLiveTable, ": ");
    return;
  }
  OutFile staging(paths::kStagingTable);
  if (!staging.Opened()) {
    Say_Missing(paths::kStagingTable, ": ");
    // A staging copy left by an earlier run is not ours to publish.
    return;
  }
  // Lines are carried over whole, byte for byte. A reader sees a line as
  // pieces of at most 255 characters, each ending at a zero byte, and a
  // record is found in any of those pieces; but writing the new record in
  // place of a piece alone would glue it to the rest of its line (a line
  // longer than 255 characters, or one holding a zero byte), so the whole
  // line it stands in is replaced.
  std::string line;
  std::string piece;
  bool found = false;
  while (table.Next_Raw(piece)) {
    line += piece;
    found = found || Contains(std::string_view(piece.c_str()), key);
    if (piece.back() != '\n' && piece.size() == kMaxLinePiece) continue;
    staging.Write(found ? new_line : std::string_view(line));
    line.clear();
    found = false;
  }
  if (!line.empty()) staging.Write(found ? new_line : std::string_view(line));

  bool read_ok = !table.Failed();
  bool written = staging.Close();
  if (!read_ok || !written) {
    std::remove(paths::kStagingTable);
    Fail(std::string(read_ok ? "cannot write " : "cannot read ") +
         (read_ok ? paths::kStagingTable : paths::kLiveTable) +
         " completely; " + paths::kLiveTable + " left unchanged");
    return;
  }
  if (Copy_Checked(paths::kStagingTable, paths::kLiveTable) !=
      CopyOutcome::kCopied)
    Fail(std::string("cannot copy ") + paths::kStagingTable + " over " +
         paths::kLiveTable + " completely; " + paths::kLiveTable +
         " left as it was");
}
