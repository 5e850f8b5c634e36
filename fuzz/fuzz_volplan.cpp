// volplan's whole run, in-process: fuzz input -> sandbox state and command
// line (see fuzz_sandbox.h), then the promises checked; and after a
// successful fresh table (operation "0", asked for or forced) the live
// table holds all seven records in their order.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_sandbox.h"
#include "volplan/cli.h"

namespace {

// The forcing rule's marker count, taken the way volplan takes it.
std::string Marker_Count() {
  int count = 0;
  for (const char* disk : {"sda", "sdb", "sdc", "sdd"}) {
    std::string marker = fuzz::Root() + "/tmp/web_format_dev_" + disk;
    if (std::FILE* file = std::fopen(marker.c_str(), "r")) {
      std::fclose(file);
      ++count;
    }
  }
  return std::to_string(count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<std::string> args = fuzz::Lay_Out(data, size);
  const bool fresh =
      args.size() >= 8 && (args[7] == "0" || Marker_Count() == args[3]);
  int status = fuzz::Run_And_Check(Volplan_Main, "volplan", args);
  if (!fresh || status != 0) return 0;

  invariants::Snapshot after = invariants::Take_Snapshot(fuzz::Root());
  const invariants::FileState& table = after.at("/etc/raidtab2web");
  const char* kinds[] = {"status,", "filesystem,", "nonraid", "md0,",
                         "md1,",    "md2,",        "md3,"};
  std::vector<std::string> lines = invariants::Lines_Of(table.content);
  bool complete =
      table.kind == invariants::FileState::Kind::kFile && lines.size() == 7;
  for (std::size_t i = 0; complete && i < 7; ++i)
    complete = lines[i].rfind(kinds[i], 0) == 0;
  if (!complete)
    fuzz::Require({"a successful fresh table run left no complete table"},
                  "volplan");
  return 0;
}
