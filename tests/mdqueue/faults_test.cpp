// mdqueue under faults: a full /tmp, failing commands, things standing
// where the creation list belongs, broken lists and wait lists, arguments
// outside the format. Each case checks the promises of
// tests/support/invariants.h: the creation list and its backup are after
// any run as they were or a complete new version.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fault_sandbox.h"

namespace {

const char kTable[] =
    "status,1\n"
    "filesystem,ext4\n"
    "nonraid,null,null,null,null\n"
    "md0,raid1,64,0,sda2,sdb2,null,null,ext4\n"
    "md1,linear,-1,0,sda3,sdb3,null,null,ext4\n"
    "md2,raid1,64,1,sdc2,sdd2,null,null,ext4\n"
    "md3,null,null,null,null,null,null,null,null\n";

// md0 selected; its partner is md1.
const char kWaitList[] = "md0,raid1,/dev/sda2,ok,64,0,1\n";
const char kQueued[] = "/dev/md0\n/dev/md1\nnull\nnull\n";
const char kOldList[] = "null\nnull\n/dev/md2\nnull\n";

class MdqueueFaultTest : public FaultSandbox {
 protected:
  void Populate() override {
    WriteTable(kTable);
    Write("/tmp/web_wait_format_list", kWaitList);
  }
};

TEST_F(MdqueueFaultTest, FullTmpLeavesTheListsAsTheyWere) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> list;
    int status;
  } cases[] = {
      // The staging copy cannot be written: nothing is published.
      {"all, no list yet", {"all"}, std::nullopt, 1},
      {"all, a list", {"all"}, kOldList, 1},
      // The list is written in place: a new file finds no room.
      {"single array, no list yet", {"/dev/md3"}, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    if (c.list) {
      Write("/tmp/create_raid", *c.list);
      Write("/tmp/create_raid.bak", *c.list);
    }
    invariants::Snapshot before = Snapshot();
    std::string reason;
    std::optional<RunResult> run =
        RunProgramOnFullFilesystem("/tmp", "mdqueue", c.args, reason);
    if (!run) GTEST_SKIP() << reason;
    ExpectPromisesKept(before, run->status);
    EXPECT_EQ(Read("/tmp/create_raid"), c.list);
    EXPECT_EQ(Read("/tmp/create_raid.bak"), c.list);
    EXPECT_FALSE(Exists("/tmp/create_raid_tmp"));
    EXPECT_EQ(run->status, c.status) << run->err;
  }
}

// A copy that fails leaves the list as it was, and the run says so instead
// of ending as if the arrays were queued.
TEST_F(MdqueueFaultTest, FailingCopyIsReportedAndChangesNothing) {
  for (bool list_exists : {false, true}) {
    SCOPED_TRACE(list_exists ? "a list" : "no list yet");
    ResetSandbox();
    if (list_exists) Write("/tmp/create_raid", kOldList);
    MakeCommandFail("cp");
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("mdqueue", {"all"});
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Unrooted(run.err),
              "cp: simulated failure\n"
              "mdqueue: cannot copy /tmp/create_raid_tmp over "
              "/tmp/create_raid completely; /tmp/create_raid left as it was; "
              "md0 not queued\n"
              "cp: simulated failure\n"
              "mdqueue: cannot copy /tmp/create_raid_tmp over "
              "/tmp/create_raid completely; /tmp/create_raid left as it was; "
              "md1 not queued\n");
    EXPECT_EQ(
        Read("/tmp/create_raid"),
        list_exists ? std::optional<std::string>(kOldList) : std::nullopt);
    EXPECT_FALSE(Exists("/tmp/create_raid_tmp"));
  }
}

// The list's copy completes and the backup's does not: the list gets its
// earlier text back too, so that the two keep one version.
TEST_F(MdqueueFaultTest, FailingBackupCopyPutsTheListBack) {
  Write("/tmp/create_raid", kOldList);
  Write("/tmp/create_raid.bak", kOldList);
  Runner().Make_Fail("cp", 2);
  invariants::Snapshot before = Snapshot();
  RunResult run = Run("mdqueue", {"all"});
  ExpectPromisesKept(before, run.status);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Unrooted(run.err),
            "cp: simulated failure\n"
            "mdqueue: cannot copy /tmp/create_raid_tmp over "
            "/tmp/create_raid.bak completely; /tmp/create_raid and "
            "/tmp/create_raid.bak left as they were; md0 not queued\n");
  // md1, the partner, was queued by the next update, whose copies went
  // through.
  EXPECT_EQ(Read("/tmp/create_raid"), "null\n/dev/md1\n/dev/md2\nnull\n");
  EXPECT_EQ(Read("/tmp/create_raid.bak"), Read("/tmp/create_raid"));
  EXPECT_EQ(CommandLog(), (std::vector<std::string>{
                              "cp /tmp/create_raid_tmp /tmp/create_raid",
                              "cp /tmp/create_raid_tmp /tmp/create_raid.bak",
                              "rm /tmp/create_raid_tmp",
                              "cp /tmp/create_raid_tmp /tmp/create_raid",
                              "cp /tmp/create_raid_tmp /tmp/create_raid.bak",
                              "rm /tmp/create_raid_tmp"}));
}

TEST_F(MdqueueFaultTest, ThingsStandingWhereTheListBelongs) {
  struct Layout {
    const char* name;
    const char* path;
    bool directory;  // else a dangling symlink
    std::vector<std::string> args;
    int status;
  } layouts[] = {
      {"list is a directory, all", "/tmp/create_raid", true, {"all"}, 1},
      {"list is a directory, single",
       "/tmp/create_raid",
       true,
       {"/dev/md1"},
       0},
      {"list is a dangling symlink, all",
       "/tmp/create_raid",
       false,
       {"all"},
       1},
      {"staging copy is a directory", "/tmp/create_raid_tmp", true, {"all"}, 1},
      {"backup is a directory", "/tmp/create_raid.bak", true, {"all"}, 1},
      {"wait list is a directory",
       "/tmp/web_wait_format_list",
       true,
       {"all"},
       1},
      {"layout table is a directory", "/etc/raidtab2web", true, {"all"}, 0},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ResetSandbox();
    PutInTheWay(layout.path, layout.directory);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("mdqueue", layout.args);
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, layout.status) << run.err;
  }
}

// Creation lists of every shape a broken writer can leave: a queued array
// changes its own slot, every other line is carried over whole.
TEST_F(MdqueueFaultTest, BrokenListsAreCarriedOverWhole) {
  const std::string noise = Noise(300, 97, 13);
  struct Case {
    const char* name;
    std::string list;
    std::optional<std::string> expected;
  } cases[] = {
      {"no final line end", "null\nnull\nnull\nnull",
       "/dev/md0\n/dev/md1\nnull\nnull"},
      {"zero bytes", std::string("null\nnull\nnull\nnu\0ll\n", 21),
       std::string("/dev/md0\n/dev/md1\nnull\nnu\0ll\n", 29)},
      {"zero byte first", std::string("\0\nnull\nnull\nnull\n", 17),
       std::string("/dev/md0\n/dev/md1\nnull\nnull\n")},
      {"CR-LF", "null\r\nnull\r\nnull\r\nnull\r\n",
       "/dev/md0\n/dev/md1\nnull\r\nnull\r\n"},
      {"line of 256", std::string(255, 'x') + "\nnull\nnull\nnull\n",
       "/dev/md0\n/dev/md1\nnull\nnull\n"},
      {"line of 10000", "null\n" + std::string(9999, 'x') + "\nnull\nnull\n",
       "/dev/md0\n/dev/md1\nnull\nnull\n"},
      {"empty", "", ""},
      {"binary noise", noise, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    Write("/tmp/create_raid", c.list);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("mdqueue", {"all"});
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.expected) {
      EXPECT_EQ(Read("/tmp/create_raid"), *c.expected);
    }
  }
}

// Wait lists of every broken shape: whatever they hold, only whole slot
// lines of md0..md3 reach the creation list.
TEST_F(MdqueueFaultTest, BrokenWaitListsQueueOnlyWholeSlots) {
  const std::string noise = Noise(2000, 37, 5);
  const std::string entry = "md0,raid1,/dev/sda2,ok,64,0,1";
  struct Case {
    const char* name;
    std::string wait_list;
    std::optional<std::string> expected;
  } cases[] = {
      {"no final line end", entry, kQueued},
      {"CR-LF", entry + "\r\n", kQueued},
      {"zero byte before the flag",
       std::string("md0,raid1,/dev/sda2,ok,64,0,\0"
                   "1\n",
                   30),
       std::nullopt},
      {"line of 254",
       entry + "," + std::string(253 - entry.size() - 1, 'x') + "\n", kQueued},
      {"line of 255",
       entry + "," + std::string(254 - entry.size() - 1, 'x') + "\n", kQueued},
      {"line of 256",
       entry + "," + std::string(255 - entry.size() - 1, 'x') + "\n", kQueued},
      {"line of 10000", std::string(9999, 'm') + "\n" + entry + "\n", kQueued},
      // md7 is no array, but the linear array on its disk is still queued.
      {"a slot name outside the format", "md7,raid1,/dev/sda2,ok,64,0,1\n",
       "null\n/dev/md1\nnull\nnull\n"},
      {"a long array name",
       std::string(40, 'm') + "d0,raid1,/dev/sda2,ok,64,0,1\n", std::nullopt},
      // A short line does not inherit the selection of the line before.
      {"lines lacking tokens", "md2,raid1,/dev/sdc2,ok,64,1,1\nmd3\nmd0,,\n",
       "null\nnull\n/dev/md2\nnull\n"},
      {"a partition name longer than 31",
       "md0,raid1,/dev/" + std::string(32, 's') + ",ok,64,0,1\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"binary noise", noise, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    Write("/tmp/web_wait_format_list", c.wait_list);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("mdqueue", {"all"});
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("/tmp/create_raid"), c.expected);
  }
}

TEST_F(MdqueueFaultTest, ArgumentsOutsideTheFormat) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::optional<std::string> list;
  } cases[] = {
      {"no argument", {}, 2, kOldList},
      {"empty argument", {""}, 0, "null\nnull\nnull\nnull\n"},
      {"ALL", {"ALL"}, 0, "null\nnull\nnull\nnull\n"},
      {"device path and a blank", {"/dev/md1 "}, 0, "null\nnull\nnull\nnull\n"},
      {"fifth array", {"/dev/md4"}, 0, "null\nnull\nnull\nnull\n"},
      {"longer than 31",
       {"/dev/md1" + std::string(40, '/')},
       0,
       "null\nnull\nnull\nnull\n"},
      {"10000 characters",
       {std::string(10000, 'a')},
       0,
       "null\nnull\nnull\nnull\n"},
      {"a line feed", {"/dev/md1\n"}, 0, "null\nnull\nnull\nnull\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    Write("/tmp/create_raid", kOldList);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("mdqueue", c.args);
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(Read("/tmp/create_raid"), c.list);
  }
}

}  // namespace
