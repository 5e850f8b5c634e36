/*
 * Finds the linear array that shares a disk with a given array: Get_RAIDTAB2WEB reduces a device
 * path to a disk or partition name and scans the live layout table for a linear record holding it,
 * and rebuild_linear_md keeps that record's first field as the partner's name.
 */
#include "partner/partner.h"

#include <vector>

#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"

void Get_RAIDTAB2WEB(std::string_view array_name, std::string& text,
                     PathReduction reduction) {
  if (Contains(text, "/")) {
    std::string last(After_Last(text, '/'));
    text = reduction == PathReduction::kToPartition ? last + "2" : last;
  }
  // A partition digit anywhere means the last character is one: dropping
  // it leaves the disk's name (or, after the appended "2", the whole
  // partition name).
  if (!text.empty() && text.find_first_of("23") != std::string::npos) {
    text.pop_back();
    CleanString(text);
  }

  LineReader table(paths::kLiveTable);
  if (!table.Opened()) {
    Say_Missing(paths::kLiveTable, ":");
    text = "null";
    return;
  }
  std::string line;
  while (table.Next(line)) {
    CleanString(line);
    // The array's own record is skipped, so the first other linear line holding the reduced name
    // is the one returned.
    if (Contains(line, text) && Contains(line, "linear") &&
        !Contains(line, array_name)) {
      text = line;
      return;
    }
  }
  text = "null";
}

void rebuild_linear_md(std::string_view array_name,
                       std::string_view device_path, std::string& partner,
                       PathReduction reduction) {
  std::string working(device_path);
  Get_RAIDTAB2WEB(array_name, working, reduction);
  if (working == "null") {
    partner = "null";
    return;
  }
  std::vector<std::string_view> fields = Split_Fields(working);
  // Split at commas, a found line starting "md3," gives "md3"; a line of only commas gives "null".
  partner = fields.empty() ? "null" : std::string(fields.front());
}
