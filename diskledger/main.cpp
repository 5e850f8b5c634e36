/*
 * Runs diskledger's whole command line with a SystemRunner for its shell commands.
 */
#include "common/command_runner.h"
#include "diskledger/cli.h"

int main(int argc, char** argv) {
  SystemRunner runner;
  return Diskledger_Main(argc, argv, runner);
}
