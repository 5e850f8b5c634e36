/*
 * Starts volplan with a SystemRunner and passes its exit status back as the process's own.
 */
#include "common/command_runner.h"
#include "volplan/cli.h"

int main(int argc, char** argv) {
  SystemRunner runner;
  // The status is 0 for success, 1 for a failed run, and 2 for a bad command line.
  return Volplan_Main(argc, argv, runner);
}
