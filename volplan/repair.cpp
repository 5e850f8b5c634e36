#include "volplan/repair.h"

// Not built yet: operation "2" runs no operation until it is.
void Repair_Linear(const std::string&) {}
