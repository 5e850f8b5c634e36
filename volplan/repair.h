// Operation "2": repair of a linear array record.
#pragma once

#include <string>

// Drops the members of linear array record `name` whose disks are not
// ready and packs the rest to the front.
void Repair_Linear(const std::string& name);
