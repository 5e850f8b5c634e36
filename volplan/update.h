// Operation "1": newly formatted disks folded into the layout table.
#pragma once

#include <string>

// Adds the disks of the second wait list to a new array (and its companion
// linear array) or, for the level "normal", to the nonraid record.
void Update_After_Format(const std::string& level, const std::string& param,
                         const std::string& fs, const std::string& whole);
