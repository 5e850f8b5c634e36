// diskledger's whole run, in-process: fuzz input -> sandbox state and
// command line (see fuzz_sandbox.h), then the promises checked, and the
// published shape of the result list after a successful run: whole lines,
// each holding a bay label.
#include <cstdint>

#include "common/text.h"
#include "diskledger/bays.h"
#include "diskledger/cli.h"
#include "fuzz/fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<std::string> args = fuzz::Lay_Out(data, size);
  int status = fuzz::Run_And_Check(Diskledger_Main, "diskledger", args);
  if (status != 0) return 0;
  invariants::Snapshot after = invariants::Take_Snapshot(fuzz::Root());
  const invariants::FileState& list = after.at("/tmp/web_diskledger");
  if (list.kind != invariants::FileState::Kind::kFile) return 0;
  for (const std::string& line : invariants::Lines_Of(list.content)) {
    bool labelled = false;
    for (const char* label : kBayLabels) labelled = labelled || Contains(line, label);
    if (!labelled || line.back() != '\n')
      fuzz::Require({"published result line \"" + line +
                     "\" is not a whole line holding a bay label"},
                    "diskledger");
  }
  return 0;
}
