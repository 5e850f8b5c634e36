#include "volplan/fresh_table.h"

// Not built yet: operation "0" runs no operation until it is.
void Write_Fresh_Table(const CommandLine&) {}

std::string Fresh_Table_Problem(const CommandLine&) { return ""; }
