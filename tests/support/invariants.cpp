/*
 * Checks a run's promises by comparing two snapshots of nine watched files below a root.
 * Take_Snapshot records for each path whether it is missing, a regular file with its bytes, or
 * something else. For each family of files, Check_Run collects the lines that existed before as
 * the "carried" set, together with the pieces a line buffer would cut them into. Check_Version
 * then accepts a changed file only if every line outside that set passes the family's line check.
 * The creation list also gets slot and backup checks, and every broken promise comes back as one
 * message string.
 */
#include "tests/support/invariants.h"

#include <sys/stat.h>

#include <set>

#include "tests/support/files.h"

namespace invariants {

namespace {

// Longest line, line end included, that the 256-byte line buffers of the
// readers hold.
constexpr std::size_t kMaxLine = 255;

// These are device paths; the flash copies live in the simulation's store below "/.sim".
constexpr char kLiveTable[] = "/etc/raidtab2web";
constexpr char kStagingTable[] = "/tmp/raidtab2web";
constexpr char kFlashCopy0[] = "/.sim/flash/mtdblock0/raidtab2web";
constexpr char kFlashCopy1[] = "/.sim/flash/mtdblock1/raidtab2web";
constexpr char kResultList[] = "/tmp/web_diskledger";
constexpr char kResultTemp[] = "/tmp/web_diskledger_temp";
constexpr char kCreateList[] = "/tmp/create_raid";
constexpr char kCreateStaging[] = "/tmp/create_raid_tmp";
constexpr char kCreateBackup[] = "/tmp/create_raid.bak";

FileState Read_State(const std::string& file) {
  FileState state;
  struct stat info;
  // lstat does not follow links, so a symlink counts as kOther; any failure, such as a missing
  // file, leaves the state kMissing.
  if (lstat(file.c_str(), &info) != 0) return state;
  if (!S_ISREG(info.st_mode)) {
    state.kind = FileState::Kind::kOther;
    return state;
  }
  state.kind = FileState::Kind::kFile;
  state.content = Get_File(file);
  return state;
}

// Every comma splits, and empty fields are kept: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty field.
std::vector<std::string_view> Raw_Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Shows at most 80 characters, with line ends and zero bytes escaped and other control or
// non-ASCII bytes as '?'; "a\r\n" shows as "a\r\n" in quotes, written with backslashes.
std::string Shown(std::string_view line) {
  std::string shown;
  for (char c : line.substr(0, 80)) {
    if (c == '\n')
      shown += "\\n";
    else if (c == '\r')
      shown += "\\r";
    else if (c == '\0')
      shown += "\\0";
    else if (static_cast<unsigned char>(c) < 32 ||
             static_cast<unsigned char>(c) > 126)
      shown += '?';
    else
      shown += c;
  }
  if (line.size() > 80) shown += "...";
  return "\"" + shown + "\"";
}

// Problems common to every line of every state file.
std::vector<std::string> Line_Shape_Problems(std::string_view line) {
  std::vector<std::string> problems;
  if (line.size() > kMaxLine)
    problems.push_back("longer than 255 characters with its line end");
  // The more-than-one-line check runs only on text that ends with a line feed, which catches raw
  // text passed in that still holds inner line feeds.
  if (line.empty() || line.back() != '\n')
    problems.push_back("not ended by a line feed");
  else if (line.find('\n') != line.size() - 1)
    problems.push_back("holds more than one line");
  if (line.find('\r') != std::string_view::npos)
    problems.push_back("holds a carriage return");
  if (line.find('\0') != std::string_view::npos)
    problems.push_back("holds a zero byte");
  return problems;
}

// A line of the new version that is one of these was carried over, not
// written by the run.
void Add_Carried_Lines(const FileState& state, std::set<std::string>& lines) {
  // A missing file or one that is not a regular file carries nothing over.
  if (state.kind != FileState::Kind::kFile) return;
  for (const std::string& line : Lines_Of(state.content)) {
    lines.insert(line);
    // A last line without a line end may come back with one.
    if (line.back() != '\n') lines.insert(line + "\n");
    // Pieces of 255 bytes follow a 256-byte buffer: a 600-byte line gives pieces of 255, 255 and
    // 90 bytes. Each piece is also cut at its first zero byte, and when there is none, find gives
    // npos and substr keeps the whole piece.
    for (std::size_t at = 0; at < line.size(); at += kMaxLine) {
      std::string piece = line.substr(at, kMaxLine);
      std::string cut = piece.substr(0, piece.find('\0'));
      // A carried piece may be closed with a line end of its own.
      for (const std::string& text : {piece, cut}) {
        lines.insert(text);
        // An empty text, from a piece that starts with a zero byte, adds a lone line feed.
        if (text.empty() || text.back() != '\n') lines.insert(text + "\n");
      }
    }
  }
}

using Line_Check = std::vector<std::string> (*)(std::string_view);

// A published (or staging) file after the run: unchanged, or every line
// that was not carried over is a well-formed line of its format.
void Check_Version(const std::string& path, const FileState& before,
                   const FileState& after, const std::set<std::string>& carried,
                   Line_Check check, bool may_vanish,
                   std::vector<std::string>& problems) {
  // An unchanged file passes whatever it holds, including one that stays missing.
  if (after == before) return;
  if (after.kind == FileState::Kind::kMissing) {
    // Loss counts only when a regular file stood there; staging files pass may_vanish because a
    // run may remove them.
    if (!may_vanish && before.kind == FileState::Kind::kFile)
      problems.push_back(path + ": lost (it existed before the run)");
    return;
  }
  if (after.kind == FileState::Kind::kOther) {
    problems.push_back(path + ": replaced by something that is not a file");
    return;
  }
  std::vector<std::string> lines = Lines_Of(after.content);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Carried lines are skipped even when malformed, so a bad line that existed before never fails
    // the run.
    if (carried.count(lines[i])) continue;
    for (const std::string& problem : check(lines[i]))
      problems.push_back(path + " line " + std::to_string(i + 1) + " " +
                         Shown(lines[i]) + ": " + problem);
  }
}

std::vector<std::string> Creation_Line_Problems(std::string_view line) {
  if (Is_Creation_Line(line)) return {};
  return {"not a creation list line (\"null\" or \"/dev/md0\"..\"/dev/md3\")"};
}

void Check_Creation_List(const Snapshot& before, const Snapshot& after,
                         std::vector<std::string>& problems) {
  // at() needs every watched path in both snapshots, as Take_Snapshot always records them;
  // otherwise it throws.
  const FileState& old_list = before.at(kCreateList);
  const FileState& new_list = after.at(kCreateList);
  std::set<std::string> carried;
  Add_Carried_Lines(old_list, carried);
  // Staging lines count as carried because a run may publish the staging copy as the list.
  Add_Carried_Lines(before.at(kCreateStaging), carried);
  Check_Version(kCreateList, old_list, new_list, carried,
                Creation_Line_Problems, false, problems);
  if (new_list.kind == FileState::Kind::kFile && !(new_list == old_list)) {
    std::vector<std::string> lines = Lines_Of(new_list.content);
    // Only a newly created list must have exactly four lines.
    if (old_list.kind != FileState::Kind::kFile && lines.size() != 4)
      problems.push_back(std::string(kCreateList) +
                         ": a new list without exactly four slots");
    for (std::size_t slot = 0; slot < lines.size() && slot < 4; ++slot) {
      const std::string& line = lines[slot];
      // Carried, malformed (already reported) and "null" lines are skipped; for example, a new
      // "/dev/md1" in slot 2 is reported.
      if (carried.count(line) || !Is_Creation_Line(line) || line == "null\n")
        continue;
      if (line != "/dev/md" + std::to_string(slot) + "\n")
        problems.push_back(std::string(kCreateList) + " slot " +
                           std::to_string(slot) +
                           " names another slot's array " + Shown(line));
    }
  }
  // The backup is only ever written together with the list.
  const FileState& new_backup = after.at(kCreateBackup);
  if (!(new_backup == before.at(kCreateBackup))) {
    // A changed backup must either be a lost file, which is reported, or be equal to the new list
    // in both kind and bytes.
    if (new_backup.kind == FileState::Kind::kMissing &&
        before.at(kCreateBackup).kind == FileState::Kind::kFile)
      problems.push_back(std::string(kCreateBackup) + ": lost");
    else if (!(new_backup == new_list))
      problems.push_back(std::string(kCreateBackup) +
                         ": changed, but does not equal the creation list");
  }
  // The staging copy may vanish and is checked against the same carried set as the list.
  Check_Version(kCreateStaging, before.at(kCreateStaging),
                after.at(kCreateStaging), carried, Creation_Line_Problems, true,
                problems);
}

}  // namespace

std::set<std::string> Carried_Lines(const FileState& state) {
  std::set<std::string> lines;
  Add_Carried_Lines(state, lines);
  return lines;
}

const std::vector<std::string>& Watched_Paths() {
  static const std::vector<std::string> paths = {
      kLiveTable,  kStagingTable, kFlashCopy0,    kFlashCopy1,  kResultList,
      kResultTemp, kCreateList,   kCreateStaging, kCreateBackup};
  return paths;
}

Snapshot Take_Snapshot(const std::string& root) {
  Snapshot snapshot;
  for (const std::string& path : Watched_Paths())
    snapshot[path] = Read_State(root + path);
  return snapshot;
}

std::vector<std::string> Lines_Of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // An empty text gives no lines, and "a\nb" gives "a\n" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::vector<std::string> Record_Line_Problems(std::string_view line) {
  std::vector<std::string> problems = Line_Shape_Problems(line);
  // Shape problems return early, so the field checks only ever see one complete line.
  if (!problems.empty()) return problems;
  std::vector<std::string_view> fields =
      Raw_Fields(line.substr(0, line.size() - 1));
  std::string_view kind = fields.front();
  for (std::string_view field : fields)
    if (field.empty()) {
      // One report is made however many fields are empty.
      problems.push_back("has an empty field");
      break;
    }
  if (kind == "status") {
    if (fields.size() != 2 ||
        (fields[1] != "0" && fields[1] != "1" && fields[1] != "2"))
      problems.push_back("status record is not status,0/1/2");
  } else if (kind == "filesystem") {
    if (fields.size() != 2)
      problems.push_back("filesystem record without exactly two fields");
  } else if (kind == "nonraid") {
    // The count includes the "nonraid" field itself, so five fields means four members.
    if (fields.size() > 5)
      problems.push_back("nonraid record with more than four members");
  } else if (kind == "md0" || kind == "md1" || kind == "md2" || kind == "md3") {
    // Nine fields, the "mdN" name included.
    if (fields.size() != 9)
      problems.push_back("array record with " + std::to_string(fields.size()) +
                         " fields instead of nine");
  } else {
    problems.push_back("not a record of the layout table");
  }
  return problems;
}

bool Is_Creation_Line(std::string_view line) {
  return line == "null\n" || line == "/dev/md0\n" || line == "/dev/md1\n" ||
         line == "/dev/md2\n" || line == "/dev/md3\n";
}

std::vector<std::string> Result_Line_Problems(std::string_view line) {
  std::vector<std::string> problems = Line_Shape_Problems(line);
  if (!problems.empty()) return problems;
  std::vector<std::string_view> fields =
      Raw_Fields(line.substr(0, line.size() - 1));
  // Extra fields are allowed, and only the name must be non-empty.
  if (fields.size() < 3 || fields.front().empty())
    problems.push_back("not a result line name,second,third");
  return problems;
}

std::vector<std::string> Check_Run(const Snapshot& before,
                                   const Snapshot& after, int exit_status) {
  std::vector<std::string> problems;
  // -11, for example, is reported as signal 11.
  if (exit_status < 0)
    problems.push_back("the program ended by signal " +
                       std::to_string(-exit_status));

  // The layout table: a run may publish lines it finds in the live table
  // or in a staging copy an earlier run left, and records it writes.
  std::set<std::string> table_lines;
  Add_Carried_Lines(before.at(kLiveTable), table_lines);
  Add_Carried_Lines(before.at(kStagingTable), table_lines);
  // The flash copies are checked against the same set as the live table, since the commit copies
  // the staging table to all three.
  for (const char* path : {kLiveTable, kFlashCopy0, kFlashCopy1})
    Check_Version(path, before.at(path), after.at(path), table_lines,
                  Record_Line_Problems, false, problems);
  // The commit removes the staging table, so it may vanish.
  Check_Version(kStagingTable, before.at(kStagingTable),
                after.at(kStagingTable), table_lines, Record_Line_Problems,
                true, problems);

  std::set<std::string> result_lines;
  Add_Carried_Lines(before.at(kResultList), result_lines);
  Add_Carried_Lines(before.at(kResultTemp), result_lines);
  Check_Version(kResultList, before.at(kResultList), after.at(kResultList),
                result_lines, Result_Line_Problems, false, problems);
  Check_Version(kResultTemp, before.at(kResultTemp), after.at(kResultTemp),
                result_lines, Result_Line_Problems, true, problems);

  Check_Creation_List(before, after, problems);
  return problems;
}

}  // namespace invariants
