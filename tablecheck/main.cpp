/*
 * Hands the command line to Tablecheck_Main and returns its exit status.
 */
#include "tablecheck/cli.h"

int main(int argc, char** argv) { return Tablecheck_Main(argc, argv); }
