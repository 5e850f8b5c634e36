// Power cuts during volplan's commit, on the simulated appliance, command
// by command: what a cut at each point of the commit can leave on the two
// flash partitions.
//
// The commit runs in-process with SimRunner, once per cut point, through
// a runner that performs the commands up to the cut and then none: the
// power is gone. The points: before and after each command, and inside
// the commands that write a flash partition while they run: each cp to
// flash (cut before its first byte, half-way, and before its last line)
// and each umount. What reaches the flash is modelled from what the
// simulation shows at each point (sim/sim_runner.h stores a partition's
// files at umount):
//  - a partition that is not mounted holds the files stored on it;
//  - a mounted partition may hold any state its files passed through since
//    it was mounted or last synced, because the page cache may write any
//    of them back at any time: the state stored at mount (or the state at
//    the last sync), the mount point's content after each command since,
//    and the partial files of a cp cut part-way (a prefix of the new file;
//    the file is truncated first);
//  - while a mounted partition has changes not yet synced (the read-write
//    mount itself marks the superblock dirty), and while its umount
//    writes the superblock back, a cut may leave it with no filesystem at
//    all, as the emulated appliance shows when an erase block is cut
//    between its erase and its rewrite;
//  - after a sync, the mount point's content. A cut inside a sync leaves
//    what a cut just before it can.
// Finer states (a file's length written but not its data, a block half
// written) are what the emulated appliance measures (target/powercut.sh);
// here they would all be partial tables or no filesystem too.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/sandbox.h"

// What a flash partition holds of the layout table.
struct FlashState {
  bool filesystem = true;            // false: none to mount
  std::optional<std::string> table;  // its raidtab2web; none: no such file
  bool operator<(const FlashState& other) const {
    return std::tie(filesystem, table) <
           std::tie(other.filesystem, other.table);
  }
  bool operator==(const FlashState& other) const {
    return filesystem == other.filesystem && table == other.table;
  }
};

// Both partitions: /dev/mtdblock0 (at /sys/mtd1), then /dev/mtdblock1.
using FlashStates = std::array<FlashState, 2>;

// A point where the power goes: after the first `done` of the commit's
// twelve commands, or `inside` the next one (a cp to a flash partition,
// after `bytes` bytes of its file, or an umount).
struct CutPoint {
  std::size_t done = 0;
  bool inside = false;
  std::size_t bytes = 0;
};

// The commit's command a cut point is at: 1 to 12 for the commands, 0
// before the first.
inline std::size_t Command_Number(const CutPoint& point) {
  return point.done + (point.inside ? 1 : 0);
}

// What a cut at one point can leave: every state each partition may hold.
struct CutOutcome {
  CutPoint point;
  std::array<std::set<FlashState>, 2> possible;
};

class PowerCutSandbox : public Sandbox {
 protected:
  // Starts from `flash` (nothing mounted) with the staging copy `staging`
  // and runs the commit once for each cut point, in the order they come.
  // Returns what each cut can leave.
  std::vector<CutOutcome> Cut_Commit(const FlashStates& flash,
                                     const std::string& staging);

  // The flash as a cut left it, after the next boot: the live table, /tmp
  // and what the mount points showed are gone with the power. With
  // `boot_script`, the boot script of tablecheck(8) then runs. Returns
  // the flash the next commit starts from.
  FlashStates Boot(const FlashStates& left, bool boot_script);

  // The partitions' stores, laid out and read back.
  void Lay_Out_Flash(const FlashStates& flash);
  FlashStates Stored_Flash() const;
};
