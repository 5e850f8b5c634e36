// diskledger's whole run, in-process: fuzz input -> sandbox state and
// command line (see fuzz_sandbox.h), then the promises checked, and the
// published shape of the result list after a successful run: whole lines,
// each holding a bay label. A help or version request (the first argument,
// whatever follows) changes no file at all.
#include <algorithm>
#include <cstdint>
#include <set>

#include "common/names.h"
#include "common/text.h"
#include "common/usage.h"
#include "diskledger/cli.h"
#include "fuzz/fuzz_sandbox.h"

namespace {

// A line the run wrote itself is "name,second,third\n": in explicit mode
// exactly the command line's fields (the name mapped to a bay label or
// not); in wait-list mode a name and a second field that are single
// tokens, without a ",". Anything else ran on from another line.
bool Is_Own_Line(const std::string& line,
                 const std::vector<std::string>& args) {
  const std::string tail = "," + args[2] + "\n";
  if (line.size() < tail.size() ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  std::string rest = line.substr(0, line.size() - tail.size());
  if (args[0] == "none") return std::count(rest.begin(), rest.end(), ',') == 1;
  for (std::string_view label : kBayLabels)
    if (rest == std::string(label) + "," + args[1]) return true;
  return rest == args[0] + "," + args[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<std::string> args = fuzz::Lay_Out(data, size);
  invariants::Snapshot before = invariants::Take_Snapshot(fuzz::Root());
  int status = fuzz::Run_And_Check(Diskledger_Main, "diskledger", args);
  const bool request = !args.empty() && Request_Of(args[0]) != Request::kRun;
  // Most runs are refused; they are done with before the second snapshot.
  if (!request && (status != 0 || args.size() < 3)) return 0;
  invariants::Snapshot after = invariants::Take_Snapshot(fuzz::Root());
  if (request) {
    if (after != before)
      fuzz::Require({"a help or version request changed a state file"},
                    "diskledger");
    return 0;
  }
  const invariants::FileState& list = after.at("/tmp/web_diskledger");
  if (list.kind != invariants::FileState::Kind::kFile) return 0;
  std::set<std::string> carried =
      invariants::Carried_Lines(before.at("/tmp/web_diskledger"));
  for (const std::string& line : invariants::Lines_Of(list.content)) {
    bool labelled = false;
    for (std::string_view label : kBayLabels)
      labelled = labelled || Contains(line, label);
    if (!labelled || line.back() != '\n')
      fuzz::Require({"published result line \"" + line +
                     "\" is not a whole line holding a bay label"},
                    "diskledger");
    if (!carried.count(line) && !Is_Own_Line(line, args))
      fuzz::Require({"published result line \"" + line +
                     "\" was neither in the list nor written by the run"},
                    "diskledger");
  }
  return 0;
}
