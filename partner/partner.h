// Partner linear array lookup: the linear array that shares a disk with a
// given array, found in the layout table. Both diskledger and mdqueue look
// partners up; they differ only in how they reduce a device path.
#pragma once

#include <string>
#include <string_view>

// How a device path (a text holding "/") is reduced before its disk is
// looked up. The last character is then dropped whenever the text holds a
// digit 2 or 3, so the same path "/dev/sdb2" is looked up
enum class PathReduction {
  kToDisk,       // as the disk "sdb": its last element "sdb2", cut
  kToPartition,  // as the partition "sdb2": its last element followed by
                 // "2", cut
};
// Texts without a "/" are reduced alike either way.

// On entry `text` holds a device path; on return the first layout-table
// line (without its line end) that contains the reduced text and "linear"
// but not `array_name`, or "null" (also when the table is missing, which
// is reported on standard output).
void Get_RAIDTAB2WEB(std::string_view array_name, std::string& text,
                     PathReduction reduction);

// Fills `partner` with the record name (first field) of the linear array
// that Get_RAIDTAB2WEB finds for `array_name` and `device_path`, or "null".
void rebuild_linear_md(std::string_view array_name,
                       std::string_view device_path, std::string& partner,
                       PathReduction reduction);
