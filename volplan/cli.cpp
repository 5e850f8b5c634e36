#include "volplan/cli.h"

#include <optional>
#include <string>

#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"
#include "volplan/arguments.h"
#include "volplan/commit.h"
#include "volplan/fresh_table.h"
#include "volplan/repair.h"
#include "volplan/update.h"

namespace {

constexpr char kUsage[] =
    "usage: volplan level1 level2 config disks param1 param2 fs op";

// Exit status of a command line the run refuses.
constexpr int kUsageStatus = 2;

}  // namespace

void Count_Format_Devices(std::string& out) {
  int count = 0;
  for (const char* marker : paths::kDiskFormatMarkers)
    if (File_Exists(marker)) ++count;
  out = std::to_string(count);
}

int Volplan_Main(int argc, char** argv, CommandRunner& runner) {
  Set_Program_Name("volplan");
  std::optional<CommandLine> parsed = Parse_Arguments(argc, argv);
  if (!parsed) {
    Note(kUsage);
    return kUsageStatus;
  }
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
  if (!problem.empty()) {
    Note(problem);
    return kUsageStatus;
  }
  outcome &= Commit_Table(runner);
  return Exit_Status(outcome);
}
