#include "volplan/table.h"

#include <vector>

#include "common/names.h"
#include "common/paths.h"
#include "common/publish.h"
#include "common/report.h"
#include "common/text.h"

namespace {

std::string_view Member_Field(const std::string& member) {
  return member.empty() ? kSlotNull : std::string_view(member);
}

std::string Member_Fields(const Members& members) {
  std::string fields;
  for (const std::string& member : members) {
    if (!fields.empty()) fields += ',';
    fields += Member_Field(member);
  }
  return fields;
}

// A record line the table can hold: one line of at most 255 characters,
// ended by its line feed.
bool Is_Record_Line(std::string_view line) {
  return !line.empty() && line.size() <= kMaxRecordLine &&
         line.find('\n') == line.size() - 1 &&
         line.find('\r') == std::string_view::npos &&
         line.find('\0') == std::string_view::npos;
}

}  // namespace

std::string Status_Record(std::string_view code) {
  return std::string(kStatusKey) + "," + std::string(code) + "\n";
}

std::string Filesystem_Record(std::string_view fs) {
  return std::string(kFilesystemKey) + "," + std::string(fs) + "\n";
}

std::string Nonraid_Record(const Members& members) {
  return std::string(kNonraidKey) + "," + Member_Fields(members) + "\n";
}

std::string Array_Record(std::string_view slot, std::string_view level,
                         std::string_view param, std::string_view whole,
                         const Members& members, std::string_view fs) {
  std::string record(slot);
  for (std::string_view field : {level, param, whole})
    record.append(",").append(field);
  return record + "," + Member_Fields(members) + "," + std::string(fs) + "\n";
}

std::string Slot_Record(std::string_view slot, std::string_view marker) {
  std::string record(slot);
  for (int field = 0; field < 8; ++field) record.append(",").append(marker);
  return record + "\n";
}

std::string Record_Text_Problem(std::string_view what, std::string_view text,
                                std::size_t max_length) {
  std::string name(what);
  if (text.empty()) return name + " is empty";
  std::string problem = Length_Problem(what, text, max_length);
  if (!problem.empty()) return problem;
  if (text.find_first_of(",\r\n") != std::string_view::npos)
    return name + " " + Quoted(text) +
           " holds a comma or a line end, which the table cannot hold";
  for (std::string_view key : kRecordKeys) {
    if (Contains(text, key))
      return name + " " + Quoted(text) + " contains the record key " +
             Quoted(key);
  }
  return "";
}

void Get_Members(std::string& name, Members& members) {
  members.fill(kSlotNull);
  LineReader table(paths::kLiveTable);
  if (!table.Opened()) {
    Say_Missing(paths::kLiveTable, ": ");
    return;
  }
  if (name == kPlainDisks) name = kNonraidKey;

  std::string line;
  while (table.Next(line)) {
    CleanString(line);
    if (!Contains(line, name)) continue;

    std::vector<std::string_view> fields = Split_Fields(line);
    // Field 0 is the record name; the members follow the nonraid name
    // directly, but come after level, param and whole in array records.
    std::size_t first_member = name == kNonraidKey ? 1 : 4;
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
  out = kSlotNull;
}

Outcome Replace_Table_Line(CommandRunner& runner, std::string_view key,
                           std::string_view new_line) {
  if (key.empty())
    return Fail("refusing to replace records under an empty key");
  if (!Is_Record_Line(new_line))
    return Fail("record for " + std::string(key) +
                " does not fit the table format; table left unchanged");

  LineReader table(paths::kLiveTable);
  if (!table.Opened()) {
    Say_Missing(paths::kLiveTable, ": ");
    return Outcome::kDone;
  }
  const Publication change{paths::kStagingTable, paths::kLiveTable, "", nullptr,
                           /*regular_staging_only=*/true};
  NewVersion staging(change);
  if (!staging.Opened()) {
    Say_Missing(paths::kStagingTable, ": ");
    return staging.Finish();
  }
  // A reader finds a record in any piece of a line, but writing the new
  // record in place of a piece alone would glue it to the rest of its
  // line (a line longer than 255 characters, or one holding a zero byte),
  // so the whole line it stands in is replaced.
  staging.Carry_Lines(table, [&](const std::string& line) {
    return Seen_In_Line(line, key) ? new_line : std::string_view(line);
  });
  Outcome staged = staging.Finish();
  if (staged != Outcome::kDone) return staged;
  return Copy_Over(runner, change);
}
