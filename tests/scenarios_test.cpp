// The appliance's scenarios end to end, each run twice: in-process with
// the simulated appliance (sim/sim_runner.h), and as the real sandboxed
// executables with the stand-ins of sim/ and tests/trace/ on PATH. Both
// ways must leave the same files (the whole sandbox tree: state files,
// simulated flash, command log and waits), the same standard output and
// error and the same exit statuses -- which is what lets the many
// fine-grained tests take the fast in-process way.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fault_sandbox.h"
#include "tests/support/fixtures.h"

namespace {

// One program run of a scenario, after what `before` lays out.
struct Step {
  // The program to run; RunEitherWay starts it either in-process or as the sandboxed executable.
  std::string program;
  std::vector<std::string> args;
  int status;  // the exit status the scenario expects
  // Runs after lay_out and after every earlier step of the same scenario, so it can place files
  // that only this step, and not the earlier ones, should find.
  std::function<void()> before = [] {};
};

// The steps run in order in one sandbox, so each step sees what the earlier steps left. The name
// labels failures through SCOPED_TRACE.
struct Scenario {
  const char* name;
  std::function<void()> lay_out;
  std::vector<Step> steps;
};

// What one way of running a scenario left.
struct Result {
  // One entry per step, in step order, so runs[i] belongs to steps[i].
  std::vector<RunResult> runs;
  // Taken once, after the last step; it is compared as a whole, so any extra, missing or different
  // file makes the two ways differ.
  std::map<std::string, std::string> tree;  // path below the root -> what
};

// The argument list of the scenarios that only commit a staging copy; it differs from
// kTypicalFresh in its first and last entries.
const std::vector<std::string> kCommitOnly = {"md1", "none", "2",    "2",
                                              "64",  "none", "ext4", "5"};
// The arguments of a typical fresh-table run. Several scenarios share them, so their volplan
// command lines are identical.
const std::vector<std::string> kTypicalFresh = {"raid1", "none", "2",    "2",
                                                "64",    "none", "ext4", "0"};

class ScenarioTest : public FaultSandbox {
 protected:
  // Starts with ResetSandbox, so the second way does not start from what the first way left.
  // lay_out runs once, and each step's `before` runs right before its own program.
  Result RunScenario(const Scenario& scenario, bool executable) {
    ResetSandbox();
    scenario.lay_out();
    Result result;
    for (const Step& step : scenario.steps) {
      step.before();
      result.runs.push_back(RunEitherWay(executable, step.program, step.args));
    }
    result.tree = Tree();
    return result;
  }

  // Runs the scenario both ways and holds them against each other and
  // against the exit statuses the scenario expects.
  void ExpectBothWaysAlike(const Scenario& scenario) {
    SCOPED_TRACE(scenario.name);
    // Each call resets the sandbox first, so the executable run starts from the same laid-out tree
    // as the in-process one.
    const Result in_process = RunScenario(scenario, false);
    const Result executable = RunScenario(scenario, true);
    // These are ASSERTs because the loop below indexes both run vectors by step number, and a
    // shorter vector would be read out of range.
    ASSERT_EQ(in_process.runs.size(), scenario.steps.size());
    ASSERT_EQ(executable.runs.size(), scenario.steps.size());
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1) + ": " +
                   scenario.steps[i].program);
      // Exit statuses are checked against the scenario's expectation, while output and error are
      // only compared between the two ways, so no scenario has to spell out its texts.
      EXPECT_EQ(in_process.runs[i].status, scenario.steps[i].status);
      EXPECT_EQ(executable.runs[i].status, scenario.steps[i].status);
      EXPECT_EQ(in_process.runs[i].out, executable.runs[i].out);
      EXPECT_EQ(in_process.runs[i].err, executable.runs[i].err);
    }
    EXPECT_EQ(in_process.tree, executable.tree);
  }
};

TEST_F(ScenarioTest, EachScenarioBothWaysAlike) {
  const std::vector<Scenario> scenarios = {
      {"the typical sequence: fresh table, creation list, format results",
       [] {},
       {{"volplan", kTypicalFresh, 0},
        {"mdqueue",
         {"all"},
         0,
         [this] {
           // Written only after the volplan step has run, so volplan runs without this wait list
           // and mdqueue finds it.
           Write("/tmp/web_wait_format_list",
                 "md0,raid1,/dev/sda2,ok,64,0,1\n");
         }},
        {"diskledger",
         {"none", "unused", "ext4"},
         0,
         [this] { Write("/tmp/dsk_mapping", "sda md0\nsdb md1\n"); }}}},
      {"plain disks: the bays are probed",
       [this] { SetBays("ac"); },
       {{"volplan",
         {"normal", "none", "1", "2", "64", "none", "ext4", "0"},
         0}}},
      {"plain disks: the probe fails",
       [this] {
         SetBays("ac");
         MakeCommandFail("probe_bays");
         Write("/tmp/web_format_dev_sdb", "");
       },
       {{"volplan",
         {"normal", "none", "1", "2", "64", "none", "ext4", "0"},
         0}}},
      {"update after format: a new array and its companion",
       [this] {
         // Slots builds the slot part of the table; here all four slots are empty.
         WriteTable("status,0\nfilesystem,ext4\nnonraid,sda2,sdb2\n" +
                    Slots("", "", "", ""));
         Write("/tmp/web_wait_format_2ndlist", "/dev/sda\n/dev/sdb\n");
       },
       {{"volplan",
         {"raid1", "none", "2", "2", "64", "none", "ext4", "1"},
         0}}},
      {"update without a free slot",
       [this] {
         // All four slots are taken here, and the update is expected to end with status 1.
         WriteTable("status,1\nfilesystem,ext4\nnonraid,null,null,null,null\n" +
                    Slots("md0,raid1,64,1,sda2,sdb2,null,null,ext4",
                          "md1,none,none,none,none,none,none,none,none",
                          "md2,none,none,none,none,none,none,none,none",
                          "md3,none,none,none,none,none,none,none,none"));
         Write("/tmp/web_wait_format_2ndlist", "/dev/sdc\n");
       },
       {{"volplan",
         {"raid1", "none", "1", "3", "64", "none", "ext4", "1"},
         1}}},
      {"repair of a linear record",
       [this] {
         WriteTable(kTypicalTable);
         Write("/web/hddok_b", "");
       },
       {{"volplan", {"md1", "none", "2", "2", "64", "none", "ext4", "2"}, 0}}},
      {"no operation: a leftover staging copy is committed",
       [this] { Write("/tmp/raidtab2web", kRaid5Table); },
       {{"volplan", kCommitOnly, 0}}},
      {"the flash lock held throughout",
       [this] {
         // With /tmp/write_mtd present from the start and never removed, the commit finds the
         // flash lock held for the whole run and ends with 1.
         Write("/tmp/write_mtd", "");
         Write("/tmp/raidtab2web", kRaid5Table);
       },
       {{"volplan", kCommitOnly, 1}}},
      {"the flash lock let go after two waits",
       [this] { HoldLockFor(2); },
       {{"volplan", kTypicalFresh, 0}}},
      {"cp fails in the commit",
       [this] {
         WriteTable(kTypicalTable);
         Write("/tmp/raidtab2web", kRaid5Table);
         MakeCommandFail("cp");
       },
       {{"volplan", kCommitOnly, 1}}},
      {"mount fails",
       [this] {
         Write("/tmp/raidtab2web", kRaid5Table);
         MakeCommandFail("mount");
       },
       {{"volplan", kCommitOnly, 1}}},
      {"umount fails, then the next run finds the partition mounted",
       [this] {
         Write("/tmp/raidtab2web", kRaid5Table);
         // The second step runs in the same sandbox, so its status of 1 depends on the partition
         // that the failed umount left mounted.
         MakeCommandFail("umount");
       },
       {{"volplan", kCommitOnly, 1}, {"volplan", kTypicalFresh, 1}}},
      {"the second partition lost its filesystem, and a commit without a "
       "staging copy",
       [this] {
         WriteTable(kTypicalTable);
         Write("/tmp/raidtab2web", kRaid5Table);
         // LoseFilesystem(1) takes the filesystem off the second partition; both commits are then
         // expected to end with 1.
         LoseFilesystem(1);
       },
       {{"volplan", kCommitOnly, 1}, {"volplan", kCommitOnly, 1}}},
      {"rm and touch fail",
       [this] {
         Write("/tmp/raidtab2web", kRaid5Table);
         MakeCommandFail("rm");
         MakeCommandFail("touch");
       },
       {{"volplan", kCommitOnly, 0}}},
      {"no staging copy: the commit's copies fail on their own",
       [] {},
       {{"volplan", kCommitOnly, 0}}},
      {"something other than a regular file at the staging path",
       [this] {
         WriteTable(kTypicalTable);
         // A directory where the staging file belongs; the fresh-table run is expected to end with
         // 1.
         MakeDir("/tmp/raidtab2web");
       },
       {{"volplan", kTypicalFresh, 1}}},
      {"the live table is a dangling symlink",
       [this] {
         // With `directory` false this leaves a dangling symlink at the live table's path, as the
         // scenario's name says.
         PutInTheWay("/etc/raidtab2web", /*directory=*/false);
         Write("/tmp/raidtab2web", kRaid5Table);
       },
       {{"volplan", kCommitOnly, 1}}},
      {"diskledger, explicit: recorded and sorted",
       [this] {
         // The two diskledger steps share the ledger, so the second run finds the record the first
         // one wrote.
         Write("/tmp/dsk_mapping", "sda2 md0\nsdb2 md1\n");
         Write("/tmp/web_diskledger", "HD_c2,old,ext4\n");
       },
       {{"diskledger", {"/dev/sdb2", "ok", "ext4"}, 0},
        {"diskledger", {"md0", "ok", "ext4"}, 0}}},
      {"diskledger: the move fails",
       [this] {
         Write("/tmp/dsk_mapping", "sda2 md0\n");
         Write("/tmp/web_diskledger", "HD_c2,old,ext4\n");
         MakeCommandFail("mv");
       },
       {{"diskledger", {"/dev/sda2", "ok", "ext4"}, 1}}},
      {"diskledger: a directory where the temporary list goes",
       [this] {
         Write("/tmp/dsk_mapping", "sda2 md0\n");
         Write("/tmp/web_diskledger", "HD_c2,old,ext4\n");
         // A directory at the temporary list's path, so the ledger cannot be written there; the
         // run is expected to end with 1.
         MakeDir("/tmp/web_diskledger_temp");
       },
       {{"diskledger", {"/dev/sda2", "ok", "ext4"}, 1}}},
      {"mdqueue: one array",
       [this] { Write("/tmp/create_raid", "/dev/md0\nnull\nnull\nnull\n"); },
       {{"mdqueue", {"/dev/md2"}, 0}}},
      {"mdqueue: the copy fails",
       [this] {
         WriteTable(kTwoPairTable);
         Write("/tmp/web_wait_format_list", "md2,raid1,/dev/sdc2,ok,64,0,1\n");
         Write("/tmp/create_raid", "null\nnull\nnull\nnull\n");
         // Every cp call fails in this scenario, so mdqueue is expected to end with 1.
         MakeCommandFail("cp");
       },
       {{"mdqueue", {"all"}, 1}}},
      {"mdqueue: a sync marker and an array already listed",
       [this] {
         WriteTable(kTwoPairTable);
         Write(
             "/tmp/web_wait_format_list",
             "md0,raid1,/dev/sda2,ok,64,0,1\nmd2,raid1,/dev/sdc2,ok,64,0,1\n");
         Write("/tmp/create_raid", "/dev/md0\nnull\nnull\nnull\n");
         // A sync marker file; in this scenario md0 is also already on the creation list.
         Write("/tmp/pls_sync_3", "");
       },
       {{"mdqueue", {"all"}, 0}}},
      {"mdqueue: no wait list", [] {}, {{"mdqueue", {"all"}, 1}}},
      {"command lines refused",
       [this] { Write("/tmp/raidtab2web", kRaid5Table); },
       {{"volplan", {"raid1", "none", "2", "2", "64", "none", "ext4"}, 2},
        {"volplan", {"raid1", "md2", "9", "4", "64", "32", "ext4", "0"}, 2},
        {"diskledger", {"none", "x"}, 2},
        {"mdqueue", {}, 2}}},
  };
  // An ASSERT failure inside ExpectBothWaysAlike returns only from that helper, so the loop still
  // runs the remaining scenarios.
  for (const Scenario& scenario : scenarios) ExpectBothWaysAlike(scenario);
}

// A flash partition that did not get the table, because its mount, cp or
// umount failed (only the call on that partition): the commit still runs
// its twelve commands, names the partition and exits with 1; the other
// partition gets the table. The same both ways.
TEST_F(ScenarioTest, FlashPartitionFailuresBothWays) {
  struct Row {
    const char* name;
    // The row pairs cp's second call with partition 0 and mount's first call with partition 0, so
    // one cp runs in the commit before the first partition's copy.
    int partition;  // 0: /dev/mtdblock0 at /sys/mtd1, 1: the other
    const char* command;
    int call;         // the failing call of `command`
    std::string err;  // the run's whole standard error
    // Its mount point shows the new table afterwards: the copy in the bare
    // directory after a failed mount, the partition still mounted after a
    // failed umount.
    bool shown;
  };
  // The call numbers pick which partition fails: mount and umount calls 1 and 2 fall on partitions
  // 0 and 1, and cp calls 2 and 3 do.
  const Row rows[] = {
      {"mount fails on the first partition", 0, "mount", 1,
       "mount: simulated failure\n"
       "umount: /sys/mtd1: not mounted\n"
       "volplan: flash partition /dev/mtdblock0 at /sys/mtd1: mount failed; "
       "the layout table did not reach it\n",
       true},
      {"mount fails on the second partition", 1, "mount", 2,
       "mount: simulated failure\n"
       "umount: /sys/mtd2: not mounted\n"
       "volplan: flash partition /dev/mtdblock1 at /sys/mtd2: mount failed; "
       "the layout table did not reach it\n",
       true},
      {"cp fails on the first partition", 0, "cp", 2,
       "cp: simulated failure\n"
       "volplan: cannot copy /tmp/raidtab2web over /sys/mtd1/raidtab2web "
       "completely; /sys/mtd1/raidtab2web left as it was\n"
       "volplan: flash partition /dev/mtdblock0 at /sys/mtd1: cp failed; "
       "the layout table did not reach it\n",
       false},
      {"cp fails on the second partition", 1, "cp", 3,
       "cp: simulated failure\n"
       "volplan: cannot copy /tmp/raidtab2web over /sys/mtd2/raidtab2web "
       "completely; /sys/mtd2/raidtab2web left as it was\n"
       "volplan: flash partition /dev/mtdblock1 at /sys/mtd2: cp failed; "
       "the layout table did not reach it\n",
       false},
      {"umount fails on the first partition", 0, "umount", 1,
       "umount: simulated failure\n"
       "volplan: flash partition /dev/mtdblock0 at /sys/mtd1: umount failed; "
       "the layout table may not have reached it\n",
       true},
      {"umount fails on the second partition", 1, "umount", 2,
       "umount: simulated failure\n"
       "volplan: flash partition /dev/mtdblock1 at /sys/mtd2: umount failed; "
       "the layout table may not have reached it\n",
       true},
  };
  for (const Row& row : rows) {
    // The lambda captures `row` by reference, which holds because the scenario is built, run and
    // dropped within the same loop pass.
    const Scenario scenario = {row.name,
                               [&] {
                                 WriteTable(kTypicalTable);
                                 Write("/tmp/raidtab2web", kRaid5Table);
                                 // Both stores start out holding kTypicalTable, so the failed
                                 // partition keeps a table that can be told apart from the
                                 // kRaid5Table the other one receives.
                                 for (int partition : {0, 1})
                                   Write("/.sim/flash/mtdblock" +
                                             std::to_string(partition) +
                                             "/raidtab2web",
                                         kTypicalTable);
                                 // Only the numbered call of this command fails; its other calls,
                                 // and every other command, succeed.
                                 MakeCommandFail(row.command, row.call);
                               },
                               {{"volplan", kCommitOnly, 1}}};
    // Partition n is mounted at /sys/mtd(n+1). For example, partition 1 gives
    // "/sys/mtd2/raidtab2web".
    const std::string shown =
        "/sys/mtd" + std::to_string(row.partition + 1) + "/raidtab2web";
    // Indexed by the `executable` flag: 0 holds the in-process tree and 1 the executable tree.
    std::map<std::string, std::string> trees[2];
    for (bool executable : {false, true}) {
      SCOPED_TRACE(std::string(row.name) +
                   (executable ? ", executable" : ", in-process"));
      const Result result = RunScenario(scenario, executable);
      ASSERT_EQ(result.runs.size(), 1u);
      EXPECT_EQ(result.runs[0].status, 1);
      EXPECT_EQ(result.runs[0].out, "");
      // Unrooted takes the sandbox root out of the error text, so it can be held against the
      // root-free texts in the rows.
      EXPECT_EQ(Unrooted(result.runs[0].err), row.err);
      // One failed call does not stop the commit, so every row leaves the full list of commit
      // commands.
      EXPECT_EQ(CommandLog(), kCommitCommands);
      EXPECT_EQ(Read("/etc/raidtab2web"), kRaid5Table);
      // The failed partition keeps its old table and the other partition gets the new one,
      // whichever of the two failed.
      EXPECT_EQ(Flash(row.partition, "raidtab2web"), kTypicalTable);
      EXPECT_EQ(Flash(1 - row.partition, "raidtab2web"), kRaid5Table);
      // Read gives nullopt for a missing file; after a cp failure nothing is left at the mount
      // point.
      EXPECT_EQ(Read(shown), row.shown ? std::optional<std::string>(kRaid5Table)
                                       : std::nullopt);
      trees[executable] = result.tree;
    }
    // Compared only after both ways have run, because each pass of the inner loop resets the
    // sandbox.
    EXPECT_EQ(trees[0], trees[1]) << row.name;
  }
}

// A copy onto a full filesystem stops part-way, in-process as with the
// real cp, and is undone alike.
TEST_F(ScenarioTest, FullFilesystemBothWaysAlike) {
  struct Case {
    const char* name;
    const char* full_dir;
    std::function<void()> lay_out;
    std::string program;
    std::vector<std::string> args;
    int status;
  };
  // A staging copy bigger than what the full /etc can take.
  const std::string big_table = Padded_Table(kRaid5Table, 9000);
  const std::vector<Case> cases = {
      {"the commit onto a full /etc", "/etc",
       [&] {
         WriteTable(kTypicalTable);
         Write("/tmp/raidtab2web", big_table);
       },
       "volplan", kCommitOnly, 1},
      {"a fresh table with a full /tmp",
       "/tmp",
       [&] { WriteTable(kTypicalTable); },
       "volplan",
       {"raid5", "none", "1", "4", "128", "none", "xfs", "0"},
       1},
      {"format results with a full /tmp",
       "/tmp",
       [&] {
         Write("/tmp/dsk_mapping", "sda2 md0\n");
         Write("/tmp/web_diskledger", "HD_c2,old,ext4\n");
       },
       "diskledger",
       {"md0", "ok", "ext4"},
       1},
      {"the creation list with a full /tmp",
       "/tmp",
       [&] {
         WriteTable(kTypicalTable);
         Write("/tmp/web_wait_format_list", "md0,raid1,/dev/sda2,ok,64,0,1\n");
       },
       "mdqueue",
       {"all"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty when the full filesystem cannot be set up; `reason` then says why.
    std::optional<RunResult> runs[2];
    std::map<std::string, std::string> trees[2];
    for (bool executable : {false, true}) {
      ResetSandbox();
      c.lay_out();
      std::string reason;
      runs[executable] = RunProgramOnFullFilesystem(c.full_dir, c.program,
                                                    c.args, reason, executable);
      // GTEST_SKIP returns from the whole test body, so the remaining cases are skipped as well,
      // not just this one.
      if (!runs[executable]) GTEST_SKIP() << reason;
      trees[executable] = Tree();
    }
    // Statuses, output and trees are checked only after both ways of the case have run.
    EXPECT_EQ(runs[0]->status, c.status);
    EXPECT_EQ(runs[1]->status, c.status);
    EXPECT_EQ(runs[0]->out, runs[1]->out);
    EXPECT_EQ(runs[0]->err, runs[1]->err);
    EXPECT_EQ(trees[0], trees[1]);
  }
}

}  // namespace
