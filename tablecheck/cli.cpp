#include "tablecheck/cli.h"

#include <string>
#include <vector>

#include "common/paths.h"
#include "common/report.h"
#include "tablecheck/check.h"

namespace {

constexpr char kUsage[] = "usage: tablecheck [file ...]";

// In the order the commit writes them: the live table, then the first
// flash partition, then the second. A copy earlier in this order is at
// least as new as a later one, which is why the first complete copy is
// the one to restore from.
const std::vector<std::string>& Default_Files() {
  static const std::vector<std::string> files = {
      paths::kLiveTable, paths::kFlashTable1, paths::kFlashTable2};
  return files;
}

}  // namespace

int Tablecheck_Main(int argc, char** argv) {
  Set_Program_Name("tablecheck");
  std::vector<std::string> files;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && !arg.empty() && arg[0] == '-') {
      Note(kUsage);
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() && !options_done) files = Default_Files();
  if (files.empty()) {
    Note(kUsage);
    return 2;
  }

  Findings findings = Check_Files(files);
  Say(Report_Text(findings));
  // 1 also when the report could not be written.
  const int status = Exit_Status(Outcome::kDone);
  return status != 0 ? status : findings.agree ? 0 : 1;
}
