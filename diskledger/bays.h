// The four disk bays as the format result list names them.
#pragma once

#include <cstddef>

// Bay labels in bay order a, b, c, d: line k of the disk mapping file
// stands for label k, and the published result list keeps this order.
inline constexpr const char* kBayLabels[] = {"HD_a2", "HD_b2", "HD_c2",
                                             "HD_d2"};
inline constexpr std::size_t kBayCount = 4;
