// Partner linear array lookup: the linear array that shares a disk with a
// given array, found in the layout table. Carried by diskledger and, in its
// own variant, by mdqueue.
#pragma once

#include <string>
#include <string_view>

// How a device path is reduced before its disk is looked up. diskledger
// reduces "/dev/sdb2" to the disk "sdb"; mdqueue appends a "2" to the last
// path element first, so the same path is reduced to "sdb2". Texts without
// a "/" are reduced alike in both.
enum class PartnerVariant { kDiskledger, kMdqueue };

// On entry `text` holds a device path; on return the first layout-table
// line (without its line end) that contains the path's disk text and
// "linear" but not `array_name`, or "null" (also when the table is missing,
// which is reported on standard output).
void Get_RAIDTAB2WEB(std::string_view array_name, std::string& text,
                     PartnerVariant variant);

// Fills `partner` with the record name (first field) of the linear array
// that Get_RAIDTAB2WEB finds for `array_name` and `device_path`, or "null".
void rebuild_linear_md(std::string_view array_name,
                       std::string_view device_path, std::string& partner,
                       PartnerVariant variant);
