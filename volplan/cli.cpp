#include "volplan/cli.h"

#include <string>

#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"
#include "volplan/arguments.h"
#include "volplan/commit.h"
#include "volplan/fresh_table.h"
#include "volplan/repair.h"
#include "volplan/update.h"

RunTexts g_run_texts;

void Count_Format_Devices(std::string& out) {
  int count = 0;
  for (const char* marker : paths::kDiskFormatMarkers)
    if (File_Exists(marker)) ++count;
  out = std::to_string(count);
}

namespace {

constexpr char kUsage[] =
    "usage: volplan level1 level2 config disks param1 param2 fs op";

void Run_Update(const CommandLine& args) {
  std::string level = args.level1;
  std::string fs = args.fs;
  if (level == "normal") {
    Update_After_Format(level, "none", fs, "none");
    return;
  }
  int config = Atoi_Value(g_run_texts.configuration);
  std::string whole = config == 1 || config == 3 ? "1" : "0";
  Update_After_Format(level, args.param1, fs, whole);
}

void Run_Repair(const CommandLine& args) {
  Say("[volplan] - fixed /etc/raidtab.\n");
  Repair_Linear(args.level1);
}

}  // namespace

int Volplan_Main(int argc, char** argv) {
  Set_Program_Name("volplan");
  if (argc < 9) {
    Note(kUsage);
    return 2;
  }
  CommandLine args{argv[1], argv[2], argv[3], argv[4],
                   argv[5], argv[6], argv[7], argv[8]};

  std::string marker_count;
  Count_Format_Devices(marker_count);
  g_run_texts = {args.config, args.disks};

  // Forcing rule: when as many disks carry a format marker as the disk
  // count names (compared as texts), the run writes a fresh table,
  // whatever operation was asked for.
  std::string op = args.op;
  if (marker_count == g_run_texts.disk_count) op = "0";

  std::string problem = Argument_Problem(args, op);
  if (!problem.empty()) {
    Note(problem);
    return 2;
  }

  if (op == "0")
    Write_Fresh_Table(args);
  else if (op == "1")
    Run_Update(args);
  else if (op == "2")
    Run_Repair(args);
  // Any other operation text runs no operation; the commit still runs.

  Commit_Table();
  return Finish_Run();
}
