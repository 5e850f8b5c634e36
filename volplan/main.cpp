#include "volplan/cli.h"

int main(int argc, char** argv) { return Volplan_Main(argc, argv); }
