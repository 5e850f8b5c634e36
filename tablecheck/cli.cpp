#include "tablecheck/cli.h"

#include <string>
#include <vector>

#include "common/paths.h"
#include "common/report.h"
#include "common/usage.h"
#include "tablecheck/check.h"

namespace {

constexpr char kUsage[] = "usage: tablecheck [file ...]";

// What --help adds to the usage line; the manual page says the rest.
constexpr char kHelpDetails[] =
    "       tablecheck --help | -h | --version\n"
    "\n"
    "Judges layout tables and changes nothing: for each file, whether it is\n"
    "a complete, well-formed table; then whether the files agree, and which\n"
    "one to restore the others from. Without a file it reads the live table\n"
    "and the copies on both flash partitions, which must be mounted.\n"
    "\n"
    "  file    a table file to judge; a name starting with - follows --\n"
    "\n"
    "Output: a line per file (complete, incomplete, missing or unreadable,\n"
    "the path and the reason), then copies agree or copies differ, then\n"
    "restore and the path of the first complete file, or restore none.\n"
    "\n"
    "Exit status: 0 complete and agreeing, 1 not, 2 refused.\n"
    "See tablecheck(8) and raidtab2web(5).\n";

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
  // Only as the one argument, as for volplan; a file of such a name can
  // still be judged after "--".
  if (argc == 2 && Request_Of(argv[1]) != Request::kRun)
    return Answer_Request(Request_Of(argv[1]), kUsage, kHelpDetails);
  std::vector<std::string> files;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && !arg.empty() && arg[0] == '-') {
      return Refuse_Command_Line(kUsage);
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() && !options_done) files = Default_Files();
  if (files.empty()) return Refuse_Command_Line(kUsage);

  Findings findings = Check_Files(files);
  Say(Report_Text(findings));
  // 1 also when the report could not be written.
  const int status = Exit_Status(Outcome::kDone);
  return status != 0 ? status : findings.agree ? 0 : 1;
}
