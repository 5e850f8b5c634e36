/*
 * Runs mdqueue with its shell commands going to the real system.
 */
#include "common/command_runner.h"
#include "mdqueue/cli.h"

int main(int argc, char** argv) {
  SystemRunner runner;
  return Mdqueue_Main(argc, argv, runner);
}
