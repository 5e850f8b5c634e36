// Translating device paths and array names into bay labels through the
// disk mapping file.
#pragma once

#include <string>

// `name` holds a device path (any text containing "dev/") or a name. Its
// mapping key is the text after the last "/" for a device path, the whole
// name otherwise. The first mapping file line containing the key decides:
// when it is one of the first four lines, `name` becomes that bay's label;
// otherwise, or when no line contains the key, `name` is left as it was.
// A missing mapping file is reported on standard output.
void Get_Mapping_Info(std::string& name);
