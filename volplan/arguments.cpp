/*
 * Maps the raw command line onto a CommandLine: the eight positional texts are copied from argv,
 * the operation is chosen by exact text match, and a length check runs over config, disks and op
 * in that order.
 */
#include "volplan/arguments.h"

#include "common/text.h"

Operation Operation_Of(std::string_view op) {
  if (op == "0") return Operation::kFreshTable;
  if (op == "1") return Operation::kUpdate;
  if (op == "2") return Operation::kRepair;
  return Operation::kNone;
}

std::optional<CommandLine> Parse_Arguments(int argc, char** argv) {
  // argv[0] is the program name, so eight arguments need an argc of at least 9; any arguments
  // beyond that are never read.
  if (argc < 9) return std::nullopt;
  CommandLine args{argv[1], argv[2], argv[3], argv[4],
                   argv[5], argv[6], argv[7], argv[8]};
  args.operation = Operation_Of(args.op);
  return args;
}

std::string Kept_Text_Problem(const CommandLine& args) {
  std::string problem = Length_Problem("config", args.config, kMaxConfigText);
  if (problem.empty())
    problem = Length_Problem("disks", args.disks, kMaxDiskCountText);
  if (problem.empty())
    problem = Length_Problem("op", args.op, kMaxOperationText);
  return problem;
}
