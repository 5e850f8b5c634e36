#include "diskledger/cli.h"

#include <string>
#include <string_view>

#include "common/report.h"
#include "common/text.h"
#include "common/usage.h"
#include "diskledger/ordering.h"
#include "diskledger/recording.h"

namespace {

constexpr char kUsage[] = "usage: diskledger target second-field third-field";

// What --help adds to the usage line: what a caller needs to call the
// program right; the manual pages say the rest.
constexpr char kHelpDetails[] =
    "       diskledger --help | -h | --version\n"
    "\n"
    "Records the format result of each disk bay, one line per bay:\n"
    "the bay label (HD_a2 to HD_d2), second-field, third-field.\n"
    "\n"
    "  target        none: every selected entry of the wait list, with its\n"
    "                linear partner; any other text: what was formatted, a\n"
    "                device path (/dev/sdc2) or a name (md0), mapped to a bay\n"
    "  second-field  second field of the line; unused with none, where the\n"
    "                entry's token 3 takes its place\n"
    "  third-field   third field of every line recorded\n"
    "\n"
    "A field may not hold a comma or a line end, nor exceed 63 characters.\n"
    "Exit status: 0 done, 1 not done (standard error says why), 2 refused.\n"
    "See diskledger(8) and raidtab2web(5).\n";

// Whether argument `number` may go into the result lines: the third
// always; the target and the second only in explicit mode, the target
// when it maps to no bay (with the target "none" each wait-list entry's
// tokens take their places, and tokens hold no comma).
bool Written_Into_Lines(int number, bool wait_list_mode) {
  return number == 3 || !wait_list_mode;
}

// Every argument may end up in a result line: one that is too long for
// its field, or that holds a line end and would add lines of its own to
// the list, is refused; so is a comma in a field written into a line,
// which would add a field to it, and an empty target, which would record
// a result line without a name.
std::string Argument_Problem(int number, std::string_view text,
                             bool wait_list_mode) {
  const std::string what = "argument " + std::to_string(number);
  if (number == 1 && text.empty()) return what + " is empty";
  if (text.find_first_of("\r\n") != std::string_view::npos)
    return what + " holds a line end";
  std::string problem = Length_Problem(what, text, kMaxLedgerArgument);
  if (problem.empty() && Written_Into_Lines(number, wait_list_mode) &&
      Contains(text, ","))
    problem = what + " " + Quoted(text) +
              " holds a comma, which would add a field to the result line";
  return problem;
}

}  // namespace

int Diskledger_Main(int argc, char** argv, CommandRunner& runner) {
  Set_Program_Name("diskledger");
  // As the first argument, whatever follows: a request must never be
  // recorded as a target.
  if (argc >= 2 && Request_Of(argv[1]) != Request::kRun)
    return Answer_Request(Request_Of(argv[1]), kUsage, kHelpDetails);
  if (argc < 4) return Refuse_Command_Line(kUsage);
  const bool wait_list_mode = std::string_view(argv[1]) == "none";
  for (int number = 1; number <= 3; ++number) {
    const std::string problem =
        Argument_Problem(number, argv[number], wait_list_mode);
    if (!problem.empty()) {
      Note(problem);
      return Refuse_Command_Line(kUsage);
    }
  }
  const std::string target = argv[1];
  const std::string second = argv[2];
  const std::string third = argv[3];

  // "none" (exactly; "None" is an ordinary name) reads the wait list, and
  // the second argument then goes unused.
  Outcome outcome = wait_list_mode
                        ? Record_Wait_List(runner, third)
                        : Record_Target(runner, target, second, third);
  outcome &= List_Sort(runner);
  return Exit_Status(outcome);
}
