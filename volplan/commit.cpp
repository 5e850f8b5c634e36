#include "volplan/commit.h"

#include <unistd.h>

#include <string>

#include "common/paths.h"
#include "common/publish.h"
#include "common/report.h"
#include "common/shell.h"
#include "common/text.h"

namespace {

constexpr int kLockProbes = 5;

// The commit's cp commands, checked: a copy that could not complete leaves
// the table it would replace as it was, and the run reports the failure.
// With no staging copy at all the copy fails as it always did, unreported.
void Copy_Table(const char* destination) {
  if (Copy_Checked(paths::kStagingTable, destination) == CopyOutcome::kFailed)
    Fail(std::string("cannot copy ") + paths::kStagingTable + " over " +
         destination + " completely; " + destination + " left as it was");
}

// Writes the staging copy to one flash partition: mount, copy, sync,
// unmount, so that at most one partition is mounted at any time.
void Write_Flash(const char* device, const char* mount_point,
                 const char* flash_table) {
  Run_Shell(std::string("mount -t minix ") + device + " " + mount_point);
  Copy_Table(flash_table);
  Run_Shell("sync");
  Run_Shell(std::string("umount ") + mount_point);
}

}  // namespace

void Commit_Table() {
  bool lock_free = false;
  for (int probe = 0; probe < kLockProbes && !lock_free; ++probe) {
    lock_free = !File_Exists(paths::kFlashLock);
    if (!lock_free) sleep(1);
  }
  if (!lock_free) {
    Fail(std::string("flash write lock ") + paths::kFlashLock +
         " still held after " + std::to_string(kLockProbes) +
         " probes; layout table not committed");
    return;
  }

  Run_Shell(std::string("touch ") + paths::kFlashLock);
  Copy_Table(paths::kLiveTable);
  Write_Flash(paths::kFlashDevice1, paths::kFlashMount1, paths::kFlashTable1);
  Write_Flash(paths::kFlashDevice2, paths::kFlashMount2, paths::kFlashTable2);
  Run_Shell(std::string("rm ") + paths::kStagingTable);
  Run_Shell(std::string("rm ") + paths::kFlashLock);
}
