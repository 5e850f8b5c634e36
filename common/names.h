// The names of the appliance's disks, array slots and bays, in bay order,
// and the record keys of the layout table.
//
// Index k of each list belongs together: disk sdb sits in bay b, whose
// label is "HD_b2"; the per-disk markers of common/paths.h follow the same
// order. The array slots md0..md3 are the slots of the layout table and of
// the creation list.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::size_t kBayCount = 4;

// Disks, bays a to d. Partition 2 of each is its data partition ("sdb2"),
// partition 3 its remainder partition ("sdb3").
inline constexpr std::array<std::string_view, kBayCount> kDisks = {
    "sda", "sdb", "sdc", "sdd"};

// Array slots, in table order: the arrays' names, and their device paths
// after "/dev/".
inline constexpr std::array<std::string_view, kBayCount> kArraySlots = {
    "md0", "md1", "md2", "md3"};

// Bay labels of the format result list; line k of the disk mapping file
// stands for label k.
inline constexpr std::array<std::string_view, kBayCount> kBayLabels = {
    "HD_a2", "HD_b2", "HD_c2", "HD_d2"};

// Record keys of the layout table. A record is found by the first line
// that contains its key anywhere; the array records go by their slot
// names.
inline constexpr char kStatusKey[] = "status";
inline constexpr char kFilesystemKey[] = "filesystem";
inline constexpr char kNonraidKey[] = "nonraid";

// Every record key, in the order the records stand in a table.
inline constexpr std::array<std::string_view, 7> kRecordKeys = {
    kStatusKey,     kFilesystemKey, kNonraidKey,   kArraySlots[0],
    kArraySlots[1], kArraySlots[2], kArraySlots[3]};

// The index of `disk` in kDisks, or -1 when it names no disk (compared
// exactly).
inline int Disk_Index(std::string_view disk) {
  for (std::size_t i = 0; i < kDisks.size(); ++i)
    if (disk == kDisks[i]) return static_cast<int>(i);
  return -1;
}

// The index of `name` in kArraySlots, or -1 for any other text (compared
// exactly).
inline int Slot_Index(std::string_view name) {
  for (std::size_t i = 0; i < kArraySlots.size(); ++i)
    if (name == kArraySlots[i]) return static_cast<int>(i);
  return -1;
}
