// mdqueue's whole run, in-process: fuzz input -> sandbox state and command
// line (see fuzz_sandbox.h), then the promises checked.
#include <cstdint>

#include "fuzz/fuzz_sandbox.h"
#include "mdqueue/cli.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<std::string> args = fuzz::Lay_Out(data, size);
  fuzz::Run_And_Check(Mdqueue_Main, "mdqueue", args);
  return 0;
}
