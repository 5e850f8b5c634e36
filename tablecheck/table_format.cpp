#include "tablecheck/table_format.h"

#include <vector>

namespace {

using Fields = std::vector<std::string_view>;

// Every field between commas, empty ones included: the programs never
// write an empty field, so one is a sign of damage, not a field to skip.
Fields All_Fields(std::string_view record) {
  Fields fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = record.find(',', start);
    fields.push_back(record.substr(start, comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// A partition a record may hold: disk sda..sdd, then "2" (data) or, where
// `remainder` allows it, "3" (remainder).
bool Is_Partition(std::string_view text, bool remainder) {
  return text.size() == 4 && text.substr(0, 2) == "sd" && text[2] >= 'a' &&
         text[2] <= 'd' && (text[3] == '2' || (remainder && text[3] == '3'));
}

bool All_Equal(const Fields& fields, std::string_view value) {
  for (std::size_t i = 1; i < fields.size(); ++i)
    if (fields[i] != value) return false;
  return true;
}

// A field as the report shows it: quoted, on one line, with bytes that
// are not printable (erased flash reads as 0xff) written as \xHH.
std::string Quoted(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (unsigned char byte : text) {
    if (byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '"') {
      quoted += static_cast<char>(byte);
    } else {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xf];
    }
  }
  return quoted + "\"";
}

std::string Count_Problem(const Fields& fields, std::string_view expected) {
  return "record has " + std::to_string(fields.size()) + " fields, not " +
         std::string(expected);
}

std::string Status_Problem(const Fields& fields) {
  if (fields.size() != 2) return Count_Problem(fields, "2");
  if (fields[1] != "0" && fields[1] != "1" && fields[1] != "2")
    return "code " + Quoted(fields[1]) + " is not 0, 1 or 2";
  return "";
}

std::string Filesystem_Problem(const Fields& fields) {
  if (fields.size() != 2) return Count_Problem(fields, "2");
  return "";
}

// The nonraid record holds four members filled up with "null", or (the
// plain-disk table) only the data partitions present, in bay order.
std::string Nonraid_Problem(const Fields& fields) {
  if (fields.size() > 5) return Count_Problem(fields, "1 to 5");
  const bool short_form = fields.size() < 5;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (fields[i] == "null" && !short_form) continue;
    if (!Is_Partition(fields[i], false))
      return "member " + Quoted(fields[i]) + " is no data partition" +
             (short_form ? "" : " or null");
    if (short_form && i > 1 && fields[i][2] <= fields[i - 1][2])
      return "members " + Quoted(fields[i - 1]) + " and " + Quoted(fields[i]) +
             " are out of bay order";
  }
  return "";
}

// An array record is the slot name and eight fields: all "none" (the
// configuration cannot build the slot), all "null" (an empty slot), or
// level, param, whole, four members and the filesystem.
std::string Array_Problem(const Fields& fields) {
  if (fields.size() != 9) return Count_Problem(fields, "9");
  if (All_Equal(fields, "none") || All_Equal(fields, "null")) return "";
  const std::string_view whole = fields[3];
  if (whole != "0" && whole != "1" && whole != "null")
    return "whole field " + Quoted(whole) + " is not 0, 1 or null";
  for (std::size_t i = 4; i < 8; ++i)
    if (fields[i] != "null" && !Is_Partition(fields[i], true))
      return "member " + Quoted(fields[i]) + " is no partition or null";
  return "";
}

// What is wrong with record `index` (0..6), given without its line end;
// the text follows the record's name.
std::string Record_Problem(std::size_t index, std::string_view record) {
  if (record.find('\0') != std::string_view::npos)
    return "record holds a zero byte";
  if (record.find('\r') != std::string_view::npos)
    return "record holds a carriage return";
  const Fields fields = All_Fields(record);
  for (std::string_view field : fields)
    if (field.empty()) return "record has an empty field";
  if (fields[0] != kRecordKeys[index])
    return "record expected, found " + Quoted(fields[0]);
  // Readers find a record by the first line containing its key anywhere:
  // a key inside another field would make them read the wrong line.
  for (std::size_t i = 1; i < fields.size(); ++i)
    for (std::string_view key : kRecordKeys)
      if (fields[i].find(key) != std::string_view::npos)
        return "field " + Quoted(fields[i]) + " contains the record key " +
               Quoted(key);
  switch (index) {
    case 0: return Status_Problem(fields);
    case 1: return Filesystem_Problem(fields);
    case 2: return Nonraid_Problem(fields);
    default: return Array_Problem(fields);
  }
}

}  // namespace

std::string Table_Text_Problem(std::string_view text) {
  if (text.empty()) return "empty";
  std::size_t start = 0;
  for (std::size_t index = 0; index < kTableRecords; ++index) {
    const std::string line = "line " + std::to_string(index + 1) + ": " +
                             std::string(kRecordKeys[index]) + " ";
    if (start == text.size())
      return "ends after " + std::to_string(index) +
             (index == 1 ? " record" : " records") +
             "; a table has seven, status to md3";
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    if (end - start + 1 > kMaxTableLine)
      return line + "record is longer than " + std::to_string(kMaxTableLine) +
             " characters";
    if (feed == std::string_view::npos)
      return line + "record ends without a line feed";
    const std::string problem =
        Record_Problem(index, text.substr(start, end - start));
    if (!problem.empty()) return line + problem;
    start = feed + 1;
  }
  if (start != text.size()) return "goes on after the seven records";
  return "";
}
