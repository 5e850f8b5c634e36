#include "mdqueue/cli.h"

#include <string_view>

#include "common/report.h"
#include "mdqueue/creation_list.h"
#include "mdqueue/wait_list.h"

namespace {

constexpr char kUsage[] = "usage: mdqueue all | mdqueue /dev/mdN";

// Exit status of a command line the run refuses.
constexpr int kUsageStatus = 2;

}  // namespace

int Mdqueue_Main(int argc, char** argv, CommandRunner& runner) {
  Set_Program_Name("mdqueue");
  // Without an argument nothing is touched: rewriting the list as for an
  // unknown argument would drop every queued array on a caller's mistake.
  if (argc < 2) {
    Note(kUsage);
    return kUsageStatus;
  }
  // Further arguments are ignored.
  std::string_view argument = argv[1];
  if (argument == "all") return Exit_Status(Process_Wait_List(runner));
  return Exit_Status(Write_Single_Array_List(argument));
}
