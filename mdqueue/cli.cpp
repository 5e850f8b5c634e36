#include "mdqueue/cli.h"

#include <string_view>

#include "common/report.h"
#include "mdqueue/creation_list.h"
#include "mdqueue/wait_list.h"

namespace {
constexpr char kUsage[] = "usage: mdqueue all | mdqueue /dev/mdN";
}  // namespace

int Mdqueue_Main(int argc, char** argv) {
  Set_Program_Name("mdqueue");
  // Without an argument nothing is touched: rewriting the list as for an
  // unknown argument would drop every queued array on a caller's mistake.
  if (argc < 2) {
    Note(kUsage);
    return 2;
  }
  // Further arguments are ignored.
  std::string_view argument = argv[1];
  if (argument == "all") {
    int status = Process_Wait_List();
    int finish = Finish_Run();
    return status != 0 ? status : finish;
  }
  Write_Single_Array_List(argument);
  return Finish_Run();
}
