#include "volplan/cli.h"

#include <optional>
#include <string>

#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"
#include "common/usage.h"
#include "volplan/arguments.h"
#include "volplan/commit.h"
#include "volplan/fresh_table.h"
#include "volplan/repair.h"
#include "volplan/update.h"

namespace {

constexpr char kUsage[] =
    "usage: volplan level1 level2 config disks param1 param2 fs op";

// What --help adds to the usage line: what a caller needs to call the
// program right; the manual pages say the rest.
constexpr char kHelpDetails[] =
    "       volplan --help | -h | --version\n"
    "\n"
    "Writes, updates or repairs the disk layout table, then copies it to\n"
    "both flash partitions. All eight arguments are always given, with a\n"
    "placeholder such as none where the operation uses none.\n"
    "\n"
    "  level1  level of the first array (raid1, ...), or normal for plain\n"
    "          disks; for op 2 the array slot to repair, md0 to md3\n"
    "  level2  level of the second array (configurations 9 and 10 only)\n"
    "  config  configuration number, 1 to 11: which arrays over which disks\n"
    "  disks   disk count, 2 to 4\n"
    "  param1  param of the first array, copied into its record\n"
    "  param2  param of the second array\n"
    "  fs      filesystem name\n"
    "  op      0 write a fresh table, 1 add the newly formatted disks (second\n"
    "          wait list), 2 repair a linear array; any other text: none\n"
    "\n"
    "Exit status: 0 done, 1 not done (standard error says why), 2 refused.\n"
    "See volplan(8) and raidtab2web(5).\n";

}  // namespace

void Count_Format_Devices(std::string& out) {
  int count = 0;
  for (const char* marker : paths::kDiskFormatMarkers)
    if (File_Exists(marker)) ++count;
  out = std::to_string(count);
}

int Volplan_Main(int argc, char** argv, CommandRunner& runner) {
  Set_Program_Name("volplan");
  // Only as the one argument: with eight, every text is an argument.
  if (argc == 2 && Request_Of(argv[1]) != Request::kRun)
    return Answer_Request(Request_Of(argv[1]), kUsage, kHelpDetails);
  std::optional<CommandLine> parsed = Parse_Arguments(argc, argv);
  if (!parsed) return Refuse_Command_Line(kUsage);
  CommandLine& args = *parsed;

  // Forcing rule: when as many disks carry a format marker as the disk
  // count names (compared as texts), the run writes a fresh table,
  // whatever operation was asked for.
  std::string marker_count;
  Count_Format_Devices(marker_count);
  if (marker_count == args.disks) args.operation = Operation::kFreshTable;

  // Each operation checks the texts it writes before it touches a file;
  // a refused text ends the run before anything is touched.
  std::string problem = Kept_Text_Problem(args);
  Outcome outcome = Outcome::kDone;
  if (problem.empty()) {
    switch (args.operation) {
      case Operation::kFreshTable:
        problem = Fresh_Table_Problem(args);
        if (problem.empty()) outcome = Write_Fresh_Table(runner, args);
        break;
      case Operation::kUpdate:
        problem = Update_Problem(args);
        if (problem.empty()) outcome = Update_After_Format(runner, args);
        break;
      case Operation::kRepair:
        problem = Repair_Problem(args);
        if (problem.empty()) {
          Say(kRepairNotice);
          outcome = Repair_Linear(runner, args.level1);
        }
        break;
      case Operation::kNone: break;
    }
  }
  if (!problem.empty()) return Refuse_Command_Line(problem);
  outcome &= Commit_Table(runner);
  return Exit_Status(outcome);
}
