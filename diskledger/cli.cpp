#include "diskledger/cli.h"

#include <string>
#include <string_view>

#include "common/report.h"
#include "common/text.h"
#include "diskledger/ordering.h"
#include "diskledger/recording.h"

namespace {

constexpr char kUsage[] = "usage: diskledger target second-field third-field";

// Exit status of a command line the run refuses.
constexpr int kUsageStatus = 2;

// Every argument may end up in a result line: one that is too long for
// its field, or that holds a line end and would add lines of its own to
// the list, is refused; so is an empty target, which would record a
// result line without a name.
std::string Argument_Problem(int number, std::string_view text) {
  const std::string what = "argument " + std::to_string(number);
  if (number == 1 && text.empty()) return what + " is empty";
  if (text.find_first_of("\r\n") != std::string_view::npos)
    return what + " holds a line end";
  return Length_Problem(what, text, kMaxLedgerArgument);
}

}  // namespace

int Diskledger_Main(int argc, char** argv, CommandRunner& runner) {
  Set_Program_Name("diskledger");
  if (argc < 4) {
    Note(kUsage);
    return kUsageStatus;
  }
  for (int number = 1; number <= 3; ++number) {
    const std::string problem = Argument_Problem(number, argv[number]);
    if (!problem.empty()) {
      Note(problem);
      Note(kUsage);
      return kUsageStatus;
    }
  }
  const std::string target = argv[1];
  const std::string second = argv[2];
  const std::string third = argv[3];

  // "none" (exactly; "None" is an ordinary name) reads the wait list, and
  // the second argument then goes unused.
  Outcome outcome = target == "none"
                        ? Record_Wait_List(runner, third)
                        : Record_Target(runner, target, second, third);
  outcome &= List_Sort(runner);
  return Exit_Status(outcome);
}
