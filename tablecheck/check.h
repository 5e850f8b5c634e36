// The checker's findings over a list of table files: a verdict for each,
// whether they agree, and which one to restore the others from.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class Verdict {
  kComplete,    // a complete, well-formed layout table
  kIncomplete,  // a file that is not one (cut short, damaged, foreign)
  kMissing,     // no file at the path
  kUnreadable,  // something at the path that cannot be read as a file
};

struct TableFile {
  std::string path;
  Verdict verdict = Verdict::kMissing;
  std::string reason;  // why incomplete or unreadable; empty otherwise
  std::string text;    // what was read
};

// Reads and judges the file at `path`. Reads nothing beyond what a table
// can hold, and never blocks on something that is not a regular file.
TableFile Judge_File(const std::string& path);

struct Findings {
  std::vector<TableFile> files;
  // Every file holds the same complete table.
  bool agree = false;
  // The file to restore the others from: the first complete one in the
  // order given; none when no file is complete.
  std::optional<std::size_t> restore;
};

Findings Check_Files(const std::vector<std::string>& paths);

// The report on standard output, one line per file in the order given,
// then "copies agree" or "copies differ", then "restore PATH" or
// "restore none":
//   complete PATH
//   incomplete PATH (REASON)
//   missing PATH
//   unreadable PATH (REASON)
std::string Report_Text(const Findings& findings);
