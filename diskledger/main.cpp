#include "diskledger/cli.h"

int main(int argc, char** argv) { return Diskledger_Main(argc, argv); }
