/*
 * Runs a command through system, flushing standard output first.
 */
#include "common/shell.h"

#include <cstdio>
#include <cstdlib>

int Run_Shell(const std::string& command) {
  std::fflush(stdout);
  return std::system(command.c_str());
}
