#include "volplan/arguments.h"

#include "common/text.h"
#include "volplan/fresh_table.h"

namespace {

constexpr std::string_view kRecordKeys[] = {
    "status", "filesystem", "nonraid", "md0", "md1", "md2", "md3"};

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string Length_Problem(std::string_view what, std::string_view text,
                           std::size_t max_length) {
  if (text.size() <= max_length) return "";
  return std::string(what) + " " + Quoted(text) + " is longer than " +
         std::to_string(max_length) + " characters";
}

}  // namespace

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

std::string Argument_Problem(const CommandLine& args, std::string_view op) {
  std::string problem = Length_Problem("config", args.config, kMaxConfigText);
  if (problem.empty())
    problem = Length_Problem("disks", args.disks, kMaxDiskCountText);
  if (problem.empty())
    problem = Length_Problem("op", args.op, kMaxOperationText);
  if (!problem.empty()) return problem;

  if (op == "0") return Fresh_Table_Problem(args);
  if (op == "1") {
    problem = Record_Text_Problem("level1", args.level1, kMaxUpdateLevel);
    if (problem.empty())
      problem = Record_Text_Problem("fs", args.fs, kMaxUpdateFs);
    if (problem.empty() && args.level1 != "normal")
      problem = Record_Text_Problem("param1", args.param1, kMaxUpdateParam);
    return problem;
  }
  if (op == "2") {
    for (std::string_view slot : {"md0", "md1", "md2", "md3"})
      if (args.level1 == slot) return "";
    return "level1 " + Quoted(args.level1) +
           " names no array slot (md0, md1, md2 or md3)";
  }
  return "";
}
