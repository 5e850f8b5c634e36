#include "mdqueue/cli.h"

int main(int argc, char** argv) { return Mdqueue_Main(argc, argv); }
