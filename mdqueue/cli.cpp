#include "mdqueue/cli.h"

#include <string_view>

#include "common/report.h"
#include "common/usage.h"
#include "mdqueue/creation_list.h"
#include "mdqueue/wait_list.h"

namespace {

constexpr char kUsage[] = "usage: mdqueue all | mdqueue /dev/mdN";

// What --help adds to the usage line: what a caller needs to call the
// program right; the manual pages say the rest.
constexpr char kHelpDetails[] =
    "       mdqueue --help | -h | --version\n"
    "\n"
    "Keeps the creation list: four lines, line N naming /dev/mdN when\n"
    "array mdN is to be created, else null. Only the first argument is read.\n"
    "\n"
    "  all       add every selected array of the wait list and its linear\n"
    "            partner, unless already listed or syncing\n"
    "  /dev/mdN  rewrite the list to name array mdN (md0 to md3) alone; any\n"
    "            other text rewrites it to four null lines\n"
    "\n"
    "Exit status: 0 done, 1 not done (standard error says why), 2 refused.\n"
    "See mdqueue(8) and raidtab2web(5).\n";

}  // namespace

int Mdqueue_Main(int argc, char** argv, CommandRunner& runner) {
  Set_Program_Name("mdqueue");
  // Without an argument nothing is touched: rewriting the list as for an
  // unknown argument would drop every queued array on a caller's mistake.
  if (argc < 2) return Refuse_Command_Line(kUsage);
  // Further arguments are ignored, also after a request. Any other text,
  // however close to a request ("--helpx", "-h "), names no array.
  std::string_view argument = argv[1];
  if (Request_Of(argument) != Request::kRun)
    return Answer_Request(Request_Of(argument), kUsage, kHelpDetails);
  if (argument == "all") return Exit_Status(Process_Wait_List(runner));
  return Exit_Status(Write_Single_Array_List(argument));
}
