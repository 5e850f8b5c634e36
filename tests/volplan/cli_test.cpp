// volplan's command line, forcing rule and commit, through the whole run
// on the simulated appliance.
#include "volplan/cli.h"

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"

namespace {

// Fixture for the volplan command-line tests: it adds an argument builder and a disk-marker writer
// to the Sandbox's file helpers, runner and command log.
class VolplanCliTest : public Sandbox {
 protected:
  // A volplan command line with the given operation and defaults elsewhere.
  static std::vector<std::string> Args(const std::string& op,
                                       const std::string& disks = "2",
                                       const std::string& level1 = "md1") {
    // Positions follow the usage text checked below (level1, level2, config, disks, param1,
    // param2, fs, op), so Args("5") gives md1 none 2 2 64 none ext4 5.
    return {level1, "none", "2", disks, "64", "none", "ext4", op};
  }
  void MarkDisks(int count) {
    // Only four names exist, so count must be 0 to 4; MarkDisks(2) writes empty markers for sda
    // and sdb only, and the forcing rule counts these markers.
    const char* disks[] = {"sda", "sdb", "sdc", "sdd"};
    for (int i = 0; i < count; ++i)
      Write(std::string("/tmp/web_format_dev_") + disks[i], "");
  }
};

// Operation 5 does no work of its own, yet the leftover staging copy still reaches /etc and both
// flash partitions, and the staging copy and lock file are removed afterwards.
TEST_F(VolplanCliTest, OperationWithoutWorkStillCommitsLeftoverStagingCopy) {
  // An earlier run's commit was skipped and left its staging copy behind.
  Write("/tmp/raidtab2web", kTypicalTable);
  RunResult run = Run("volplan", Args("5"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // The commit's fixed command list runs in full and in order, with nothing before or after it.
  EXPECT_EQ(CommandLog(), kCommitCommands);
  EXPECT_EQ(Read("/etc/raidtab2web"), kTypicalTable);
  EXPECT_EQ(Flash(0, "raidtab2web"), kTypicalTable);
  EXPECT_EQ(Flash(1, "raidtab2web"), kTypicalTable);
  EXPECT_FALSE(Exists("/tmp/raidtab2web"));
  EXPECT_FALSE(Exists("/tmp/write_mtd"));
  // The file is absent under the mount point after the run, which shows the flash was unmounted
  // again.
  EXPECT_EQ(Read("/sys/mtd1/raidtab2web"), std::nullopt)
      << "nothing stays mounted";
}

// Without a staging copy the copies fail, but every commit command still runs and the exit status
// stays 0.
TEST_F(VolplanCliTest, CommitRunsEveryCommandEvenWhenEarlierOnesFail) {
  // No staging copy: the copies fail, the flash is still mounted and synced.
  RunResult run = Run("volplan", Args("5"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(CommandLog(), kCommitCommands);
  EXPECT_FALSE(Exists("/etc/raidtab2web"));
  EXPECT_NE(run.err, "") << "the shell's own complaints reach the caller";
}

TEST_F(VolplanCliTest, CommandsAndMessagesCarryTheStateRoot) {
  // RunExecutable runs the real binary, so logged commands and paths carry the sandbox root
  // instead of the simulated one.
  RunResult run = RunExecutable("volplan", Args("5"));
  std::string rooted;
  for (const std::string& command : kCommitCommands) {
    std::string line = command;
    // Each " /" gets Root() inserted after its space, and the next search skips past it; with
    // Root() "/r", "cp /tmp/a /etc/b" becomes "cp /r/tmp/a /r/etc/b".
    for (std::size_t at = line.find(" /"); at != std::string::npos;
         at = line.find(" /", at + Root().size() + 2))
      line.insert(at + 1, Root());
    rooted += line + "\n";
  }
  EXPECT_EQ(Read("/.sim/log"), rooted);
  EXPECT_EQ(run.out, "");
}

// The lock file exists before the run and is never removed, so every probe finds it held.
TEST_F(VolplanCliTest, LockHeldThroughoutSkipsTheCommitAndFails) {
  Write("/tmp/write_mtd", "");
  Write("/tmp/raidtab2web", kTypicalTable);
  RunResult run = Run("volplan", Args("5"));
  // Five probes with one "sleep 1" each, then exit 1 with no commit command logged.
  EXPECT_EQ(Waits(), std::vector<std::string>(5, "sleep 1"))
      << "five probes, 1 s apart";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Unrooted(run.err),
            "volplan: flash write lock /tmp/write_mtd still held after 5 "
            "probes; layout table not committed\n");
  EXPECT_TRUE(CommandLog().empty());
  EXPECT_EQ(Read("/tmp/raidtab2web"), kTypicalTable) << "staging copy stays";
  EXPECT_FALSE(Exists("/etc/raidtab2web"));
}

TEST_F(VolplanCliTest, LockReleasedAfterFirstProbeCommitsAfterOneSecond) {
  // The lock is released after the first probe, so exactly one sleep comes before the commit.
  HoldLockFor(1);
  Write("/tmp/raidtab2web", kTypicalTable);
  RunResult run = Run("volplan", Args("5"));
  EXPECT_EQ(Waits(), std::vector<std::string>{"sleep 1"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(CommandLog(), kCommitCommands);
  EXPECT_EQ(Flash(1, "raidtab2web"), kTypicalTable);
}

// Operation 2 on slot md1 of the typical table prints the repair announcement on stdout.
TEST_F(VolplanCliTest, RepairOperationAnnouncesItself) {
  WriteTable(kTypicalTable);
  RunResult run = Run("volplan", Args("2"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[volplan] - fixed /etc/raidtab.\n");
}

// The forcing rule compares the marker count with the disk count as texts;
// when they are equal the run writes a fresh table instead of operation 2,
// which is seen here by the repair's announcement missing. Configuration 0
// builds no array, so the slot name in level1 lands in no record of the
// forced fresh table.
TEST_F(VolplanCliTest, ForcingRuleComparesMarkerCountAsText) {
  // Marker count and disk text per case: "04" with four markers is not forced because the texts
  // "4" and "04" differ, while zero markers with "0" are forced.
  struct Case {
    const char* name;
    int markers;
    std::string disks;
    bool forced;
  } cases[] = {
      {"four markers, disk count 4", 4, "4", true},
      {"four markers, disk count 04", 4, "04", false},
      {"no marker, disk count 0", 0, "0", true},
      {"two markers, disk count 3", 2, "3", false},
      {"two markers, disk count 2", 2, "2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh sandbox so markers and tables from the previous case do not
    // change the count.
    ResetSandbox();
    WriteTable(kTypicalTable);
    MarkDisks(c.markers);
    RunResult run = Run(
        "volplan", {"md1", "none", "0", c.disks, "64", "none", "ext4", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Only a run that did the repair prints this prefix, so its absence shows the forced fresh
    // table was written.
    bool repaired = run.out.find("[volplan] - fixed") != std::string::npos;
    EXPECT_EQ(repaired, !c.forced);
  }
}

// Seven arguments fail with status 2 and the usage text, before any command runs; the staging copy
// stays uncommitted.
TEST_F(VolplanCliTest, FewerThanEightArgumentsIsAUsageError) {
  Write("/tmp/raidtab2web", kTypicalTable);
  RunResult run =
      Run("volplan", {"raid1", "none", "2", "2", "64", "none", "ext4"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "volplan: usage: volplan level1 level2 config disks param1 param2 "
            "fs op\n");
  EXPECT_TRUE(CommandLog().empty());
  EXPECT_EQ(Read("/tmp/raidtab2web"), kTypicalTable);
}

// Limits checked: config up to 3 characters; disks and op up to 7; level1 up to 63; fs up to 31;
// param1 up to 11 and not empty. No comma or line feed is allowed, fs may not contain a record
// key, and a repair's level1 must name md0 to md3.
TEST_F(VolplanCliTest, ArgumentsTheTableCannotHoldAreRejected) {
  const char kCannotHold[] =
      " holds a comma or a line end, which the table cannot hold\n";
  const char kNoSlot[] = " names no array slot (md0, md1, md2 or md3)\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"config longer than 3",
       {"raid1", "x", "0100", "2", "64", "x", "ext4", "5"},
       "volplan: config \"0100\" is longer than 3 characters\n"},
      {"disk count longer than 7",
       {"raid1", "x", "2", "12345678", "64", "x", "ext4", "5"},
       "volplan: disks \"12345678\" is longer than 7 characters\n"},
      {"operation longer than 7",
       {"raid1", "x", "2", "2", "64", "x", "ext4", "12345678"},
       "volplan: op \"12345678\" is longer than 7 characters\n"},
      {"update level with a comma",
       {"raid,1", "x", "2", "3", "64", "x", "ext4", "1"},
       std::string("volplan: level1 \"raid,1\"") + kCannotHold},
      {"update level longer than 63",
       {std::string(64, 'r'), "x", "2", "3", "64", "x", "ext4", "1"},
       "volplan: level1 \"" + std::string(64, 'r') +
           "\" is longer than 63 characters\n"},
      {"update fs longer than 31",
       {"raid1", "x", "2", "3", "64", "x", std::string(32, 'f'), "1"},
       "volplan: fs \"" + std::string(32, 'f') +
           "\" is longer than 31 characters\n"},
      {"update param longer than 11",
       {"raid1", "x", "2", "3", "123456789012", "x", "ext4", "1"},
       "volplan: param1 \"123456789012\" is longer than 11 characters\n"},
      {"update fs holding a record key",
       {"raid1", "x", "2", "3", "64", "x", "md1fs", "1"},
       "volplan: fs \"md1fs\" contains the record key \"md1\"\n"},
      {"update fs holding a line feed",
       {"raid1", "x", "2", "3", "64", "x", "ext\n4", "1"},
       std::string("volplan: fs \"ext\n4\"") + kCannotHold},
      {"update param empty",
       {"raid1", "x", "2", "3", "", "x", "ext4", "1"},
       "volplan: param1 is empty\n"},
      {"repair of something not a slot",
       {"md1,linear", "x", "2", "3", "64", "x", "ext4", "2"},
       std::string("volplan: level1 \"md1,linear\"") + kNoSlot},
      {"repair of md4",
       {"md4", "x", "2", "3", "64", "x", "ext4", "2"},
       std::string("volplan: level1 \"md4\"") + kNoSlot},
  };
  // Each refusal must exit 2 with only the expected message, run no command and leave the live
  // table as written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(kTypicalTable);
    RunResult run = Run("volplan", c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(CommandLog().empty());
    EXPECT_EQ(Read("/etc/raidtab2web"), kTypicalTable);
  }
}

// Values from normal use pass: disk counts "04" and "-1", the three-character config "010", an
// empty param1 when the level is "normal", and a repair of md3.
TEST_F(VolplanCliTest, ArgumentsFromEverydayUseAreAccepted) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"disk count 04", {"raid1", "x", "2", "04", "64", "x", "ext4", "5"}},
      {"disk count -1", {"raid1", "x", "2", "-1", "64", "x", "ext4", "5"}},
      {"configuration 010", {"raid1", "x", "010", "3", "64", "x", "ext4", "5"}},
      {"update of plain disks ignores param",
       {"normal", "x", "1", "3", "", "x", "ext4", "1"}},
      {"repair of md3", {"md3", "x", "2", "3", "64", "x", "ext4", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(kTypicalTable);
    RunResult run = Run("volplan", c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the count is compared: each accepted run logs at least as many commands as one commit.
    EXPECT_EQ(CommandLog().size() >= kCommitCommands.size(), true);
  }
}

}  // namespace
