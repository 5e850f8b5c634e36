// What the programs do when the C++ runtime gives up (an exception nobody
// catches: in these programs only running out of memory can cause one).
//
// The runtime's own handler prints the exception's demangled type name, and
// for that it carries a whole C++ name demangler (some 45 KB of machine
// code). Replacing it keeps the demangler out of the statically linked
// programs. The run ends as before, by abort, after a plain diagnostic.
//
// This file is linked straight into each program (not through a library),
// so that its handler is the one the runtime finds.
#include <cstdlib>

#include "common/report.h"

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  Note("stopped: out of memory or an internal error");
  std::abort();
}

}  // namespace __gnu_cxx
