// mdqueue with one array's device path: the creation list is rewritten in
// place to name that array alone, end to end through the sandboxed program.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sandbox.h"

namespace {

// What earlier runs left: md0 and md1 queued, a backup of that list and a
// staging copy from an interrupted update.
const char kQueued[] = "/dev/md0\n/dev/md1\nnull\nnull\n";
// The backup and staging texts differ from the queued list, so the checks below can show that a
// single-array run leaves both files exactly as they were.
const char kBackup[] = "/dev/md0\nnull\nnull\nnull\n";
const char kStaging[] = "null\n/dev/md1\nnull\nnull\n";

class MdqueueSingleArrayTest : public Sandbox {
 protected:
  // Recreates the files an earlier run left behind, together with the wait list and sync marker
  // used by "all" runs.
  void LeaveEarlierRun() {
    Write("/tmp/create_raid", kQueued);
    Write("/tmp/create_raid.bak", kBackup);
    Write("/tmp/create_raid_tmp", kStaging);
    // Inputs of the "all" run, which a single-array run never reads.
    Write("/tmp/web_wait_format_list", "md2,raid1,/dev/sdc2,ok,64,0,1\n");
    Write("/tmp/pls_sync_3", "");
  }
};

// Each expected list has four lines, one per slot md0 to md3: the argument sits in its own slot
// and the other slots read "null". An argument that is not exactly "/dev/md0" to "/dev/md3" gives
// four nulls. For example, "/dev/md0" followed by 24 slashes is 32 characters long and yields four
// nulls.
TEST_F(MdqueueSingleArrayTest, ArgumentChoosesTheOnlyQueuedArray) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* list;
  } cases[] = {
      {"md0", {"/dev/md0"}, "/dev/md0\nnull\nnull\nnull\n"},
      {"md1", {"/dev/md1"}, "null\n/dev/md1\nnull\nnull\n"},
      {"md2", {"/dev/md2"}, "null\nnull\n/dev/md2\nnull\n"},
      {"md3 despite its sync marker",
       {"/dev/md3"},
       "null\nnull\nnull\n/dev/md3\n"},
      {"further arguments ignored",
       {"/dev/md2", "all"},
       "null\nnull\n/dev/md2\nnull\n"},
      {"name without /dev/", {"md2"}, "null\nnull\nnull\nnull\n"},
      {"all in capitals", {"ALL"}, "null\nnull\nnull\nnull\n"},
      {"trailing blank", {"/dev/md1 "}, "null\nnull\nnull\nnull\n"},
      {"fifth array", {"/dev/md4"}, "null\nnull\nnull\nnull\n"},
      {"empty argument", {""}, "null\nnull\nnull\nnull\n"},
      {"longer than 31 characters",
       {"/dev/md0" + std::string(24, '/')},
       "null\nnull\nnull\nnull\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    LeaveEarlierRun();
    // Only the first argument counts, as the "further arguments ignored" case shows.
    RunResult run = Run("mdqueue", c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Read("/tmp/create_raid"), c.list);
    EXPECT_EQ(Read("/tmp/create_raid.bak"), kBackup);
    EXPECT_EQ(Read("/tmp/create_raid_tmp"), kStaging);
    // No shell command runs, because the list is rewritten in place rather than through a staging
    // copy.
    EXPECT_TRUE(CommandLog().empty());
  }
}

// With no earlier files, the run creates the list and makes neither a backup nor a staging copy.
TEST_F(MdqueueSingleArrayTest, WritesAFreshListWhenNoneExists) {
  RunResult run = Run("mdqueue", {"/dev/md3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Read("/tmp/create_raid"), "null\nnull\nnull\n/dev/md3\n");
  EXPECT_FALSE(Exists("/tmp/create_raid.bak"));
  EXPECT_FALSE(Exists("/tmp/create_raid_tmp"));
}

// A missing argument gives exit status 2 and a usage message, and the queued list stays as it was.
TEST_F(MdqueueSingleArrayTest, NoArgumentIsAUsageErrorAndKeepsTheList) {
  LeaveEarlierRun();
  RunResult run = Run("mdqueue", {});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "mdqueue: usage: mdqueue all | mdqueue /dev/mdN\n");
  EXPECT_EQ(Read("/tmp/create_raid"), kQueued);
  EXPECT_TRUE(CommandLog().empty());
}

// A directory at the list path is left in place, and the run still ends with status 0 and prints
// nothing.
TEST_F(MdqueueSingleArrayTest, ListThatCannotBeOpenedEndsSilently) {
  MakeDir("/tmp/create_raid");
  RunResult run = Run("mdqueue", {"/dev/md1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::filesystem::is_directory(At("/tmp/create_raid")));
}

TEST_F(MdqueueSingleArrayTest, ListThatCannotBeWrittenCompletelyFails) {
  // A /dev/full symlink makes every write to the list fail for lack of space, so the run must end
  // with status 1 and report that md1 was not queued.
  std::filesystem::create_symlink("/dev/full", At("/tmp/create_raid"));
  RunResult run = Run("mdqueue", {"/dev/md1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Unrooted(run.err),
            "mdqueue: cannot write /tmp/create_raid completely; "
            "/tmp/create_raid left as it was; md1 not queued\n");
}

}  // namespace
