#include "volplan/commit.h"

#include <string>

#include "common/paths.h"
#include "common/publish.h"
#include "common/report.h"
#include "common/text.h"

namespace {

constexpr int kLockProbes = 5;

// The commit's copies of the staging copy. With no staging copy at all
// they fail as they always did, unreported.
Outcome Copy_Table(CommandRunner& runner, const char* destination) {
  return Copy_Over(runner, {paths::kStagingTable, destination, ""});
}

// Writes the staging copy to one flash partition: mount, copy, sync,
// unmount, so that at most one partition is mounted at any time. The four
// commands always run; afterwards a partition whose mount, copy or
// unmount failed is named, by the first of them that failed. After a
// failed mount the copy lands in the bare mount-point directory and
// succeeds there, yet nothing reached the partition.
Outcome Write_Flash(CommandRunner& runner, const char* device,
                    const char* mount_point, const char* flash_table) {
  const bool mounted = runner.Run(std::string("mount -t minix ") + device +
                                  " " + mount_point) == 0;
  const bool copied = Copy_Table(runner, flash_table) == Outcome::kDone;
  runner.Run("sync");
  const bool unmounted = runner.Run(std::string("umount ") + mount_point) == 0;
  if (mounted && copied && unmounted) return Outcome::kDone;
  const std::string failed = !mounted ? "mount" : !copied ? "cp" : "umount";
  // A failed unmount comes after the sync: the table may be on the flash,
  // but the partition stays mounted and was never closed cleanly.
  return Fail(
      std::string("flash partition ") + device + " at " + mount_point + ": " +
      failed + " failed; the layout table " +
      (mounted && copied ? "may not have reached it" : "did not reach it"));
}

}  // namespace

Outcome Commit_Table(CommandRunner& runner) {
  bool lock_free = false;
  for (int probe = 0; probe < kLockProbes && !lock_free; ++probe) {
    lock_free = !File_Exists(paths::kFlashLock);
    if (!lock_free) runner.Sleep(1);
  }
  if (!lock_free)
    return Fail(std::string("flash write lock ") + paths::kFlashLock +
                " still held after " + std::to_string(kLockProbes) +
                " probes; layout table not committed");

  runner.Run(std::string("touch ") + paths::kFlashLock);
  Outcome outcome = Copy_Table(runner, paths::kLiveTable);
  outcome &= Write_Flash(runner, paths::kFlashDevice1, paths::kFlashMount1,
                         paths::kFlashTable1);
  outcome &= Write_Flash(runner, paths::kFlashDevice2, paths::kFlashMount2,
                         paths::kFlashTable2);
  runner.Run(std::string("rm ") + paths::kStagingTable);
  runner.Run(std::string("rm ") + paths::kFlashLock);
  return outcome;
}
