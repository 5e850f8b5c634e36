// volplan under faults: full filesystems, things standing where files or
// directories belong, failing commands, broken input files and arguments
// outside the format. Each case checks the promises of
// tests/support/invariants.h: nothing published is lost or half-written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "tests/support/fault_sandbox.h"
#include "volplan/table.h"

namespace {

const char kNewTable[] =
    "status,2\n"
    "filesystem,xfs\n"
    "nonraid,sdc2,null,null,null\n"
    "md0,raid5,128,1,sda2,sdb2,sdd2,null,xfs\n"
    "md1,null,null,null,null,null,null,null,null\n"
    "md2,null,null,null,null,null,null,null,null\n"
    "md3,null,null,null,null,null,null,null,null\n";

std::vector<std::string> Args(const std::string& op) {
  return {"md1", "none", "2", "2", "64", "none", "ext4", op};
}

class VolplanFaultTest : public FaultSandbox {};

// The commit copies a staging copy bigger than what the full /etc can take
// over the live table: cp truncates the table and stops half-way.
TEST_F(VolplanFaultTest, CommitOntoFullEtcLeavesTheOldTable) {
  const std::string staging = Padded_Table(kNewTable, 9000);
  WriteTable(kTypicalTable);
  Write("/tmp/raidtab2web", staging);
  invariants::Snapshot before = Snapshot();
  std::string reason;
  std::optional<RunResult> run =
      RunProgramOnFullFilesystem("/etc", "volplan", Args("5"), reason);
  if (!run) GTEST_SKIP() << reason;
  ExpectPromisesKept(before, run->status);
  EXPECT_EQ(Read("/etc/raidtab2web"), kTypicalTable);
  EXPECT_EQ(run->status, 1);
  EXPECT_EQ(Unrooted(run->err),
            "cp: error writing '/etc/raidtab2web': No space left on device\n"
            "volplan: cannot copy /tmp/raidtab2web over /etc/raidtab2web "
            "completely; /etc/raidtab2web left as it was\n");
  EXPECT_EQ(CommandLog(), kCommitCommands) << "every command still runs";
  EXPECT_EQ(Flash(0, "raidtab2web"), staging);
  EXPECT_EQ(Flash(1, "raidtab2web"), staging);
}

// A record replacement whose new table needs one page more than the full
// /etc holds.
TEST_F(VolplanFaultTest, ReplacementOntoFullEtcLeavesTheOldTable) {
  const std::string table = Padded_Table(kTypicalTable, 4090);
  WriteTable(table);
  invariants::Snapshot before = Snapshot();
  std::string reason;
  std::optional<int> status = RunOnFullFilesystem(
      "/etc",
      [this] {
        return Replace_Table_Line(Runner(), "filesystem",
                                  "filesystem,a-much-longer-name\n") ==
                       Outcome::kDone
                   ? 0
                   : 1;
      },
      reason);
  if (!status) GTEST_SKIP() << reason;
  ExpectPromisesKept(before, *status);
  EXPECT_EQ(Read("/etc/raidtab2web"), table);
  EXPECT_EQ(*status, 1) << "the failed copy is reported";
}

TEST_F(VolplanFaultTest, ReplacementWithFullTmpPublishesNothing) {
  WriteTable(kTypicalTable);
  invariants::Snapshot before = Snapshot();
  std::string reason;
  std::optional<int> status = RunOnFullFilesystem(
      "/tmp",
      [this] {
        return Replace_Table_Line(Runner(), "status", "status,2\n") ==
                       Outcome::kDone
                   ? 0
                   : 1;
      },
      reason);
  if (!status) GTEST_SKIP() << reason;
  ExpectPromisesKept(before, *status);
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(Read("/etc/raidtab2web"), kTypicalTable);
  EXPECT_FALSE(Exists("/tmp/raidtab2web")) << "no partial staging copy";
  EXPECT_TRUE(CommandLog().empty());
}

// With /tmp full the lock cannot be taken and no staging copy exists: the
// commit's commands run and fail, and nothing changes.
TEST_F(VolplanFaultTest, CommitWithFullTmpChangesNothing) {
  WriteTable(kTypicalTable);
  invariants::Snapshot before = Snapshot();
  std::string reason;
  std::optional<RunResult> run =
      RunProgramOnFullFilesystem("/tmp", "volplan", Args("5"), reason);
  if (!run) GTEST_SKIP() << reason;
  ExpectPromisesKept(before, run->status);
  EXPECT_EQ(Read("/etc/raidtab2web"), kTypicalTable);
  EXPECT_EQ(CommandLog(), kCommitCommands);
}

TEST_F(VolplanFaultTest, FailingCommandsLeavePublishedTablesWhole) {
  struct Case {
    const char* name;
    const char* command;
    int status;
    bool live_updated;
  } cases[] = {
      // cp fails: nothing reaches the live table or flash; that is a
      // failure, not a successful run.
      {"cp fails", "cp", 1, false},
      // mount fails: cp writes into the bare mount point, umount fails;
      // the flash partitions keep what they held, and the run says so.
      {"mount fails", "mount", 1, true},
      {"umount fails", "umount", 1, true},
      {"rm fails", "rm", 0, true},
      {"touch fails", "touch", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(kTypicalTable);
    Write("/tmp/raidtab2web", kNewTable);
    MakeCommandFail(c.command);
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("volplan", Args("5"));
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(CommandLog(), kCommitCommands);
    EXPECT_EQ(Read("/etc/raidtab2web"),
              c.live_updated ? kNewTable : kTypicalTable);
  }
}

TEST_F(VolplanFaultTest, ThingsStandingWhereFilesOrDirectoriesBelong) {
  struct Layout {
    const char* name;
    const char* path;
    enum { kDir, kDanglingLink, kFile } kind;
    int status;
  } layouts[] = {
      // cp copies into a directory instead of over it: not published.
      {"live table is a directory", "/etc/raidtab2web", Layout::kDir, 1},
      // cp does not write through a dangling symlink.
      {"live table is a dangling symlink", "/etc/raidtab2web",
       Layout::kDanglingLink, 1},
      // no staging copy to commit: the copies fail as for a missing one.
      {"staging copy is a directory", "/tmp/raidtab2web", Layout::kDir, 0},
      {"mount point is a file", "/sys/mtd1", Layout::kFile, 1},
      {"/etc is a file", "/etc", Layout::kFile, 1},
      {"lock is a dangling symlink", "/tmp/write_mtd", Layout::kDanglingLink,
       0},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ResetSandbox();
    WriteTable(kTypicalTable);
    Write("/tmp/raidtab2web", kNewTable);
    if (layout.kind == Layout::kFile) {
      Remove(layout.path);
      Write(layout.path, "not a directory\n");
    } else {
      PutInTheWay(layout.path, layout.kind == Layout::kDir);
    }
    invariants::Snapshot before = Snapshot();
    RunResult run = Run("volplan", Args("5"));
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, layout.status) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// Live tables of every shape a broken writer or a power cut can leave: a
// record replacement rewrites only the records it replaces and carries
// every other byte over unchanged.
TEST_F(VolplanFaultTest, BrokenLiveTablesAreCarriedOverWhole) {
  const std::string noise = Noise(600, 131, 7);
  const std::string record = "md1,linear,-1,0,sda3,null,null,null,ext4\n";
  struct Case {
    const char* name;
    std::string table;
    std::optional<std::string> expected = std::nullopt;
  } cases[] = {
      {"no final line end",
       "status,1\nmd1,linear,-1,0,sda3,null,null,null,ext4"},
      {"zero bytes", std::string("status,1\nfile\0system,ext4\nmd1,x\n", 31),
       std::string("status,1\nfile\0system,ext4\n", 26) + record},
      {"CR-LF line ends", "status,1\r\nfilesystem,ext4\r\nmd1,a\r\n"},
      {"line of 254", "md0," + std::string(249, 'x') + "\nmd1,a\n"},
      {"line of 255", "md0," + std::string(250, 'x') + "\nmd1,a\n"},
      {"line of 256", "md0," + std::string(251, 'x') + "\nmd1,a\n"},
      {"line of 10000", "md0," + std::string(9995, 'x') + "\nmd1,a\n"},
      {"key inside a long line",
       std::string(300, 'y') + "md1" + std::string(300, 'y') + "\nstatus,1\n",
       record + "status,1\n"},
      {"key past a zero byte is not seen",
       std::string("status,1\nx\0md1\n", 15),
       std::string("status,1\nx\0md1\n", 15)},
      {"empty", ""},
      {"binary noise", noise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(c.table);
    invariants::Snapshot before = Snapshot();
    Members members;
    std::string name = "md1";
    CaptureOutput();
    Get_Members(name, members);
    std::string line = "untouched";
    Get_Table_Line("md1", line);
    (void)Replace_Table_Line(Runner(), "md1", record);
    CapturedOutput();
    ExpectPromisesKept(before, 0);
    if (c.expected) {
      EXPECT_EQ(Read("/etc/raidtab2web"), *c.expected);
    }
    for (const std::string& member : members) {
      EXPECT_FALSE(member.empty());
      EXPECT_EQ(member.find_first_of(",\n\r"), std::string::npos);
    }
    EXPECT_LE(line.size(), 255u);
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

// The flash lock held throughout: the commit is skipped, and the staging
// copy it leaves is the complete fresh table, so a later commit publishes a
// whole table and nothing half-written.
TEST_F(VolplanFaultTest, LockHeldLeavesACompleteStagingCopy) {
  WriteTable(kTypicalTable);
  Write("/tmp/write_mtd", "");
  invariants::Snapshot before = Snapshot();
  RunResult run =
      Run("volplan", {"raid5", "none", "1", "3", "128", "none", "xfs", "0"});
  ExpectPromisesKept(before, run.status);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Read("/etc/raidtab2web"), kTypicalTable);
  EXPECT_TRUE(CommandLog().empty());
  const std::string& fresh = kRaid5Table;
  EXPECT_EQ(Read("/tmp/raidtab2web"), fresh);

  Remove("/tmp/write_mtd");
  run = Run("volplan", {"raid5", "none", "1", "3", "128", "none", "xfs", "5"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("/etc/raidtab2web"), fresh);
  EXPECT_EQ(Flash(1, "raidtab2web"), fresh);
}

// Linear records outside the format: a repair leaves them as they are and
// says so, and never writes a record that is not whole.
TEST_F(VolplanFaultTest, RepairOfBrokenRecordsWritesOnlyWholeRecords) {
  struct Case {
    const char* name;
    std::string record;
    int status;
  } cases[] = {
      {"fewer than nine fields", "md1,linear,-1,0,sda3,sdb3,ext4\n", 1},
      {"empty fields", "md1,linear,,-1,0,sda3,sdb3,null,null,ext4\n", 0},
      {"longer than 255",
       "md1,linear,-1,0,sda3,sdb3,null,null," + std::string(240, 'f') + "\n",
       1},
      {"a member of 64 characters",
       "md1,linear,-1,0,sda3," + std::string(64, 's') + ",null,null,ext4\n", 1},
      {"CR-LF", "md1,linear,-1,0,sda3,sdb3,null,null,ext4\r\n", 0},
      {"zero byte",
       std::string("md1,linear,-1,0,sda3,sdb3\0,null,null,ext4\n", 42), 1},
      {"no final line end", "md1,linear,-1,0,sda3,sdb3,null,null,ext4", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable("status,1\nmd0,raid1,64,0,sda2,sdb2,null,null,ext4\n" +
               c.record);
    Write("/web/hddok_a", "");
    invariants::Snapshot before = Snapshot();
    RunResult run =
        Run("volplan", {"md1", "none", "2", "2", "64", "none", "ext4", "2"});
    ExpectPromisesKept(before, run.status);
    EXPECT_EQ(run.status, c.status) << run.err;
  }
}

// A fresh table whose staging copy finds no room in /tmp never reaches the
// commit: the live table keeps the previous layout.
TEST_F(VolplanFaultTest, FreshTableWithFullTmpKeepsTheOldTable) {
  WriteTable(kTypicalTable);
  invariants::Snapshot before = Snapshot();
  std::string reason;
  std::optional<RunResult> run = RunProgramOnFullFilesystem(
      "/tmp", "volplan", {"raid5", "none", "1", "4", "128", "none", "xfs", "0"},
      reason);
  if (!run) GTEST_SKIP() << reason;
  ExpectPromisesKept(before, run->status);
  EXPECT_EQ(run->status, 1);
  EXPECT_EQ(Read("/etc/raidtab2web"), kTypicalTable);
  EXPECT_EQ(Flash(0, "raidtab2web"), std::nullopt);
  EXPECT_FALSE(Exists("/tmp/raidtab2web")) << "the partial staging copy";
}

// With no live table yet and /etc full, cp creates the table and cannot
// fill it: the partial table is removed again.
TEST_F(VolplanFaultTest, FirstTableOntoFullEtcLeavesNoPartialTable) {
  invariants::Snapshot before = Snapshot();
  std::string reason;
  std::optional<RunResult> run = RunProgramOnFullFilesystem(
      "/etc", "volplan", {"raid5", "none", "1", "4", "128", "none", "xfs", "0"},
      reason);
  if (!run) GTEST_SKIP() << reason;
  ExpectPromisesKept(before, run->status);
  EXPECT_EQ(run->status, 1);
  EXPECT_FALSE(Exists("/etc/raidtab2web"));
  EXPECT_EQ(CommandLog(), kCommitCommands);
}

// probe_bays missing from PATH: the shell says so, the plain-disk table is
// written from the markers that are there.
TEST_F(VolplanFaultTest, ProbeBaysMissingFromPath) {
  namespace fs = std::filesystem;
  const std::string bin = At("/.sim/bin-without-probe");
  fs::create_directories(bin);
  for (const char* tool : {"mount", "umount", "sync", "sim_common.sh"})
    fs::create_symlink(std::string(SIM_BIN) + "/" + tool, bin + "/" + tool);
  for (const char* tool : {"cp", "mv", "rm", "touch"})
    fs::create_symlink(std::string(TRACE_BIN) + "/" + tool, bin + "/" + tool);
  const std::string saved = getenv("PATH");
  setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
  Write("/tmp/web_format_dev_sdb", "");
  invariants::Snapshot before = Snapshot();
  RunResult run = RunExecutable(
      "volplan", {"normal", "none", "1", "4", "none", "none", "ext4", "0"});
  setenv("PATH", saved.c_str(), 1);
  ExpectPromisesKept(before, run.status);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Unrooted(run.out),
            "/tmp/web_format_dev : No such file or directory\n");
  EXPECT_EQ(run.err, "sh: 1: probe_bays: not found\n");
  EXPECT_EQ(Read("/etc/raidtab2web"),
            "status,0\n"
            "filesystem,ext4\n"
            "nonraid,sdb2\n"
            "md0,null,null,null,null,null,null,null,null\n"
            "md1,null,null,null,null,null,null,null,null\n"
            "md2,null,null,null,null,null,null,null,null\n"
            "md3,null,null,null,null,null,null,null,null\n");
}

// Second wait lists (operation 1) and wait lists (operation 2) of every
// broken shape: whatever they hold, every record written is whole.
TEST_F(VolplanFaultTest, BrokenWaitListsWriteOnlyWholeRecords) {
  const std::string noise = Noise(2000, 53, 11);
  const std::string empty_table =
      "status,0\n"
      "filesystem,ext4\n"
      "nonraid,sdd2,null,null,null\n"
      "md0,null,null,null,null,null,null,null,null\n"
      "md1,null,null,null,null,null,null,null,null\n"
      "md2,null,null,null,null,null,null,null,null\n"
      "md3,null,null,null,null,null,null,null,null\n";
  struct Case {
    const char* name;
    std::string list;
  } cases[] = {
      {"no final line end", "/dev/sda\n/dev/sdb"},
      {"zero bytes", std::string("/dev/sd\0a\n/dev/sdb\n", 18)},
      {"CR-LF", "/dev/sda\r\n/dev/sdb\r\n"},
      {"no slash", "sda\nsdb\n"},
      {"not a disk", "/dev/sdz\n/dev/md0\n/dev/\n"},
      {"line of 255", std::string(245, '/') + "/dev/sda\n"},
      {"line of 256", std::string(246, '/') + "/dev/sda\n"},
      {"line of 10000", std::string(9991, 'x') + "/dev/sdc\n/dev/sdb\n"},
      {"a record key", "/dev/md1,sda\n/nonraid\n"},
      {"disk name without a comma", "sda3\nsdb,1\n"},
      {"empty", ""},
      {"binary noise", noise},
  };
  struct Run_Kind {
    const char* name;
    std::vector<std::string> args;
    const char* list_path;
  } kinds[] = {
      {"update, config 1",
       {"raid1", "none", "1", "3", "64", "none", "ext4", "1"},
       "/tmp/web_wait_format_2ndlist"},
      {"update, config 2",
       {"raid1", "none", "2", "2", "64", "none", "ext4", "1"},
       "/tmp/web_wait_format_2ndlist"},
      {"update, plain disks",
       {"normal", "none", "1", "3", "none", "none", "ext4", "1"},
       "/tmp/web_wait_format_2ndlist"},
      {"repair",
       {"md1", "none", "2", "2", "64", "none", "ext4", "2"},
       "/tmp/web_wait_format_list"},
  };
  for (const Run_Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
      ResetSandbox();
      // An update needs free slots; a repair needs a linear record.
      WriteTable(kind.args[7] == "1" ? empty_table : kTypicalTable);
      Write(kind.list_path, c.list);
      invariants::Snapshot before = Snapshot();
      RunResult run = Run("volplan", kind.args);
      ExpectPromisesKept(before, run.status);
      EXPECT_GE(run.status, 0);
      EXPECT_NE(run.status, 2) << run.err;
    }
  }
}

TEST_F(VolplanFaultTest, OverlongArgumentsTouchNothing) {
  const std::string huge(10000, 'x');
  for (std::size_t position = 0; position < 8; ++position) {
    for (const char* op : {"0", "1", "2"}) {
      SCOPED_TRACE("argument " + std::to_string(position + 1) + ", op " + op);
      std::vector<std::string> args = {"raid1", "raid1", "2",    "2",
                                       "64",    "64",    "ext4", op};
      if (std::string(op) == "2") args[0] = "md1";
      args[position] = huge;
      if (position == 7 && std::string(op) != "0") continue;
      ResetSandbox();
      WriteTable(kTypicalTable);
      invariants::Snapshot before = Snapshot();
      RunResult run = Run("volplan", args);
      ExpectPromisesKept(before, run.status);
      // An argument the operation reads is refused before anything is
      // touched; one it does not read may be anything.
      std::optional<std::string> table = Read("/etc/raidtab2web");
      ASSERT_TRUE(table);
      EXPECT_EQ(table->find("xxxxxxxx"), std::string::npos);
      if (run.status == 2) {
        EXPECT_EQ(table, kTypicalTable);
        EXPECT_TRUE(CommandLog().empty());
      }
    }
  }
}

}  // namespace
