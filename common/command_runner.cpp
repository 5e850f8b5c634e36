/*
 * Runs each command through system after flushing standard output, and waits with a real sleep.
 */
#include "common/command_runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int SystemRunner::Run(const std::string& command) {
  std::fflush(stdout);
  return std::system(command.c_str());
}

void SystemRunner::Sleep(unsigned seconds) { sleep(seconds); }
