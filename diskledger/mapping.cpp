#include "diskledger/mapping.h"

#include <string_view>

#include "common/names.h"
#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"

void Get_Mapping_Info(std::string& name) {
  const std::string key(Contains(name, "dev/") ? After_Last(name, '/')
                                               : std::string_view(name));
  LineReader mapping(paths::kDiskMapping);
  if (!mapping.Opened()) {
    Say_Missing(paths::kDiskMapping, " :");
    return;
  }
  // Lines are counted as they are read: a line longer than one read counts
  // once per piece, which moves the lines after it to later bays.
  std::string line;
  for (std::size_t number = 1; mapping.Next(line); ++number) {
    CleanString(line);
    if (!Contains(line, key)) continue;
    if (number <= kBayCount) name = kBayLabels[number - 1];
    return;
  }
}
