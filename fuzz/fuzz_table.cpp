// Record access over the live layout table. The input is the key (first
// line), the record line to write (second line, with its line end) and
// the live table (the rest, as it is).
#include <cstdint>
#include <string>

#include "common/text.h"
#include "fuzz/fuzz_sandbox.h"
#include "volplan/table.h"

namespace {

bool Is_Record_Line(const std::string& line) {
  return !line.empty() && line.size() <= kMaxRecordLine &&
         line.find('\n') == line.size() - 1 &&
         line.find_first_of(std::string("\r\0", 2)) == std::string::npos;
}

// What a reader sees of a line: its pieces of at most 255 characters,
// each up to its first zero byte.
bool Visible_Contains(const std::string& line, const std::string& key) {
  for (std::size_t at = 0; at < line.size(); at += kMaxLinePiece) {
    std::string piece = line.substr(at, kMaxLinePiece);
    if (Contains(std::string_view(piece.c_str()), key)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t first = input.find('\n');
  if (first == std::string::npos) return 0;
  std::size_t second = input.find('\n', first + 1);
  if (second == std::string::npos) return 0;
  std::string key = input.substr(0, first);
  std::string record = input.substr(first + 1, second - first);
  std::string table = input.substr(second + 1);

  fuzz::Lay_Out(nullptr, 0);
  const std::string live = fuzz::Root() + "/etc/raidtab2web";
  {
    std::FILE* out = std::fopen(live.c_str(), "wb");
    std::fwrite(table.data(), 1, table.size(), out);
    std::fclose(out);
  }
  invariants::Snapshot before = invariants::Take_Snapshot(fuzz::Root());
  // The record is the caller's to form: its line counts as given, like the
  // lines of a staging copy left by an earlier run.
  before["/tmp/raidtab2web"] = {invariants::FileState::Kind::kFile, record};

  std::string name = key;
  Members members;
  Get_Members(name, members);
  for (const std::string& member : members)
    if (member.empty() || member.size() > kMaxLinePiece ||
        member.find_first_of(",\r\n") != std::string::npos)
      fuzz::Require({"Get_Members gave the member \"" + member + "\""},
                    "Get_Members");
  std::string line = "untouched";
  Get_Table_Line(key, line);
  if (line.size() > kMaxLinePiece ||
      line.find_first_of("\r\n") != std::string::npos)
    fuzz::Require({"Get_Table_Line gave more than one line"}, "Get_Table_Line");

  (void)Replace_Table_Line(fuzz::Runner(), key, record);
  invariants::Snapshot after = invariants::Take_Snapshot(fuzz::Root());
  fuzz::Require(invariants::Check_Run(before, after, 0), "Replace_Table_Line");

  // An accepted replacement leaves no line in which a reader finds the key
  // but the new record.
  if (!key.empty() && Is_Record_Line(record)) {
    for (const std::string& text :
         invariants::Lines_Of(after.at("/etc/raidtab2web").content))
      if (text != record && Visible_Contains(text, key))
        fuzz::Require({"a line holding the key was not replaced"},
                      "Replace_Table_Line");
  }
  return 0;
}
