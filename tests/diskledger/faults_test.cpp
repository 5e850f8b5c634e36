// diskledger under faults: a full /tmp, failing commands, things standing
// where the result list belongs, broken lists, wait lists and mapping
// files, arguments outside the format. Each case checks the promises of
// tests/support/invariants.h: the published result list is after any run
// as it was or a complete new version, one whole line per bay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fault_sandbox.h"

namespace {

// Line k stands for bay k: md0 lies in bay a, md1 in bay b.
const char kMapping[] = "sda2 md0\nsdb2 md1\nsdc2\nsdd2\n";
const char kList[] = "HD_c2,OK,old\n";

class DiskledgerFaultTest : public FaultSandbox {
 protected:
  void Populate() override {
    WriteTable(kTypicalTable);
    Write("/tmp/dsk_mapping", kMapping);
  }
};

TEST_F(DiskledgerFaultTest, FullTmpLeavesTheListAsItWas) {
  for (bool list_exists : {false, true}) {
    SCOPED_TRACE(list_exists ? "a list" : "no list yet");
    ResetSandbox();
    if (list_exists) Write("/tmp/web_diskledger", kList);
    invariants::Snapshot before = Snapshot();
    std::string reason;
    std::optional<RunResult> run = RunProgramOnFullFilesystem(
        "/tmp", "diskledger", {"md0", "OK", "done"}, reason);
    if (!run) GTEST_SKIP() << reason;
    ExpectPromisesKept(before, run->status);
    EXPECT_EQ(run->status, 1) << run->err;
    // With no list the ordering still publishes one, empty.
    EXPECT_EQ(Read("/tmp/web_diskledger"), list_exists ? kList : "");
    EXPECT_FALSE(Exists("/tmp/web_diskledger_temp"));
  }
}

TEST_F(DiskledgerFaultTest, FailingCommandsAreReportedAndLoseNothing) {
  struct Case {
    const char* name;
    const char* command;
    std::string list;  // afterwards
    int status;
  } cases[] = {
      // The new line does not reach the list: that is a failure.
      {"cp fails", "cp", kList, 1},
      {"mv fails", "mv", "HD_c2,OK,old\nHD_a2,OK,done\n", 1},
      {"rm fails", "rm", "HD_a2,OK,done\nHD_c2,OK,old\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    Write("/tmp/web_diskledger", kList);
    MakeCommandFail(c.command);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("diskledger", {"md0", "OK", "done"});
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(Read("/tmp/web_diskledger"), c.list);
  }
}

// A temporary list left behind by a run that stopped midway is never
// published over a new result.
TEST_F(DiskledgerFaultTest, LeftoverTemporaryListIsNotPublished) {
  for (bool list_exists : {false, true}) {
    SCOPED_TRACE(list_exists ? "a list" : "no list yet");
    ResetSandbox();
    if (list_exists) Write("/tmp/web_diskledger", kList);
    Write("/tmp/web_diskledger_temp", "HD_a2,stale,old\nHD_d2,stale,old\n");
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("diskledger", {"md0", "OK", "done"});
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("/tmp/web_diskledger"), list_exists
                                               ? "HD_a2,OK,done\nHD_c2,OK,old\n"
                                               : "HD_a2,OK,done\n");
    EXPECT_FALSE(Exists("/tmp/web_diskledger_temp"));
  }
}

TEST_F(DiskledgerFaultTest, ThingsStandingWhereTheListBelongs) {
  struct Layout {
    const char* name;
    const char* path;
    bool directory;  // else a dangling symlink
    int status;
  } layouts[] = {
      {"list is a directory", "/tmp/web_diskledger", true, 1},
      {"list is a dangling symlink", "/tmp/web_diskledger", false, 1},
      // With no list yet the empty directory goes like a leftover
      // temporary list; the list is then created and ordered.
      {"temporary list is a directory", "/tmp/web_diskledger_temp", true, 0},
      {"result log is a directory", "/tmp/format_disk_result_list.log", true,
       0},
      {"mapping file is a directory", "/tmp/dsk_mapping", true, 0},
      {"wait list is a directory", "/tmp/web_wait_format_list", true, 0},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ResetSandbox();
    PutInTheWay(layout.path, layout.directory);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("diskledger", {"md0", "OK", "done"});
    ExpectPromisesKept(before, run.status);
    EXPECT_GE(run.status, 0);
    EXPECT_EQ(run.status, layout.status) << run.err;
  }
}

// Result lists of every shape a broken writer can leave: a new result and
// the ordering keep every published line whole.
TEST_F(DiskledgerFaultTest, BrokenListsKeepWholeLines) {
  const std::string noise = Noise(600, 61, 3);
  struct Case {
    const char* name;
    std::string list;
    std::optional<std::string> expected;
  } cases[] = {
      {"no final line end", "HD_c2,OK,old", "HD_a2,OK,done\nHD_c2,OK,old\n"},
      {"zero byte", std::string("HD_c2,OK\0,old\nHD_b2,x,y\n", 24),
       "HD_a2,OK,done\nHD_b2,x,y\nHD_c2,OK\n"},
      {"CR-LF", "HD_c2,OK,old\r\n", "HD_a2,OK,done\nHD_c2,OK,old\r\n"},
      {"line of 256", "HD_c2," + std::string(249, 'x') + "\n",
       "HD_a2,OK,done\nHD_c2," + std::string(249, 'x') + "\n"},
      {"label past the first piece",
       std::string(300, 'x') + "HD_b2\nHD_c2,OK,old\n", std::nullopt},
      {"line of 10000", "HD_d2," + std::string(9994, 'x') + "\n", std::nullopt},
      {"empty", "", "HD_a2,OK,done\n"},
      {"binary noise", noise, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    Write("/tmp/web_diskledger", c.list);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("diskledger", {"md0", "OK", "done"});
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, 0) << run.err;
    std::optional<std::string> list = Read("/tmp/web_diskledger");
    ASSERT_TRUE(list);
    if (c.expected) {
      EXPECT_EQ(list, *c.expected);
    }
    for (const std::string& line : invariants::Lines_Of(*list))
      EXPECT_EQ(line.back(), '\n') << "every published line is whole";
    EXPECT_EQ(Read("/tmp/format_disk_result_list.log"), list);
  }
}

// Wait lists and mapping files of every broken shape: only whole result
// lines under bay labels are published.
TEST_F(DiskledgerFaultTest, BrokenWaitListsAndMappingsPublishWholeLines) {
  const std::string noise = Noise(2000, 37, 5);
  const std::string entry = "md0,raid1,/dev/sda2,OK,64,0,1";
  struct Case {
    const char* name;
    std::string wait_list;
    std::string mapping;
  } cases[] = {
      {"no final line end", entry, kMapping},
      {"CR-LF", entry + "\r\n", "sda2 md0\r\nsdb2 md1\r\n"},
      {"zero bytes", std::string("md0,raid1,/dev/sda2,O\0K,64,0,1\n", 31),
       std::string("sda2\0 md0\nsdb2 md1\n", 19)},
      {"line of 255",
       entry + "," + std::string(254 - entry.size() - 1, 'x') + "\n",
       std::string(254, 'y') + "\nsdb2 md1\n"},
      {"line of 256",
       entry + "," + std::string(255 - entry.size() - 1, 'x') + "\n",
       std::string(255, 'y') + "\nsdb2 md1\n"},
      {"line of 10000", std::string(9999, 'r') + "aid\n" + entry + "\n",
       std::string(9999, 's') + "\n"},
      {"tokens longer than their buffers",
       std::string(64, 'm') +
           ",raid,/dev/sda2,OK,64,0,1\n"
           "md0,raid1,/dev/" +
           std::string(30, 'a') +
           ",OK,64,0,1\n"
           "md0,raid1,/dev/sda2," +
           std::string(64, 'o') +
           ",64,0,1\n"
           "md0,raid1,/dev/sda2,OK,64," +
           std::string(32, '0') + ",1\n",
       kMapping},
      {"lines lacking tokens",
       "md0,raid1,/dev/sda2,OK,64,0,1\nmd1,linear\n,,,\n", kMapping},
      {"empty", "", ""},
      {"binary noise", noise, noise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    Write("/tmp/web_wait_format_list", c.wait_list);
    Write("/tmp/dsk_mapping", c.mapping);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("diskledger", {"none", "unused", "done"});
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, 0) << run.err;
    std::optional<std::string> list = Read("/tmp/web_diskledger");
    ASSERT_TRUE(list);
    for (const std::string& line : invariants::Lines_Of(*list)) {
      EXPECT_EQ(line.rfind("HD_", 0), 0u) << line;
      EXPECT_EQ(line.back(), '\n');
    }
  }
}

TEST_F(DiskledgerFaultTest, ArgumentsOutsideTheFormatTouchNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"no argument", {}},
      {"two arguments", {"md0", "OK"}},
      {"target of 64", {std::string(64, 'm'), "OK", "done"}},
      {"second field of 10000", {"md0", std::string(10000, 'o'), "done"}},
      {"third field with a line feed", {"md0", "OK", "do\nne"}},
      {"target with a carriage return", {"md0\r", "OK", "done"}},
      {"empty target", {"", "OK", "HD_b2,done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    Write("/tmp/web_diskledger", kList);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("diskledger", c.args);
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(CommandLog().empty());
    EXPECT_EQ(Read("/tmp/web_diskledger"), kList);
  }
}

}  // namespace
