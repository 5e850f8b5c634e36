// Operation "0": the fresh layout table, in process and end to end.
#include "volplan/fresh_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/outcome.h"
#include "common/report.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"

namespace {

// Builds a nine-field record for the slot, with all eight fields after the name (level, param,
// whole, four members, fs) set to "none".
std::string None(const std::string& slot) {
  return slot + ",none,none,none,none,none,none,none,none";
}
// Builds the same nine-field shape with "null" in every field after the name; in most expected
// rows md2 and md3 take this form.
std::string Null(const std::string& slot) {
  return slot + ",null,null,null,null,null,null,null,null";
}

// Every argument different, so a record that takes the wrong one shows.
CommandLine Args(const std::string& config, const std::string& disks) {
  // Takes the arguments in the order level1, level2, config, disks, param1, param2, fs, then
  // operation "0". Only config and disks vary, so one helper serves the whole decision table.
  return {"raid5", "raid0", config, disks, "64", "128", "ext4", "0"};
}

// Builds the expected staging text: the status line, a filesystem line fixed to ext4 to match
// Args, the nonraid record, then each array record in the order given, each ending in a newline.
// For the default table that is seven lines.
std::string Table(const std::string& status, const std::string& nonraid,
                  const std::vector<std::string>& arrays) {
  std::string table =
      "status," + status + "\nfilesystem,ext4\n" + nonraid + "\n";
  for (const std::string& record : arrays) table += record + "\n";
  return table;
}

// Populate sets the program name so that diagnostics read "volplan: ...", which is what the
// rejection checks below compare against.
class FreshTableTest : public Sandbox {
 protected:
  void Populate() override { Set_Program_Name("volplan"); }
  // Runs the in-process writer against the sandbox runner, requires kDone, and returns what landed
  // at the staging path. A missing staging copy becomes a placeholder text, so the comparison
  // fails with a readable value.
  std::string Fresh(const CommandLine& args) {
    EXPECT_EQ(Write_Fresh_Table(Runner(), args), Outcome::kDone);
    return Read("/tmp/raidtab2web").value_or("(no staging copy)");
  }
  // Creates one empty marker per letter, /tmp/web_format_dev_sda for "a" and so on. The plain-disk
  // cases show that these markers decide which sdX2 partitions the nonraid record lists.
  void MarkDisks(const std::string& letters) {
    for (char bay : letters)
      Write(std::string("/tmp/web_format_dev_sd") + bay, "");
  }
};

// The decision table with level1 raid5, level2 raid0, param1 64, param2
// 128 and fs ext4, for every configuration with the disk counts 0 to 5.
// Rows not listed for a disk count are the configuration's "other" row.
struct Row {
  // Holds the text of the status record; every row here uses "1" or "2".
  std::string status;
  // Holds the whole nonraid record line: kNoMembers unless the row leaves a partition outside the
  // arrays.
  std::string nonraid;
  // Holds the records for md0 to md3, in that order; Table writes them as given.
  std::vector<std::string> arrays;
};
struct Configuration {
  // Holds the configuration number, passed as text through Args.
  int config;
  // Keyed by disk count; a count missing from the map falls back to other.
  std::map<int, Row> rows;
  // Is the row for every disk count from 0 to 5 that rows does not list.
  Row other;
};

// Is the nonraid record with four null members, expected whenever a row puts no partition outside
// the arrays.
const char kNoMembers[] = "nonraid,null,null,null,null";

// clang-format off
std::vector<Configuration> DecisionTable() {
  // Are the default array records: md0 and md1 "none", md2 and md3 "null". The same four come back
  // for a configuration outside the table.
  const std::vector<std::string> none_none = {None("md0"), None("md1"),
                                              Null("md2"), Null("md3")};
  // Is the fallback row shared by configurations 1, 2 and 4 to 8.
  const Row plain_other = {"1", kNoMembers, none_none};
  // Configuration 1 on 3 disks puts sda2, sdb2 and sdc2 into md0 with param1 64 and whole 1, while
  // 5 disks fall back to md0 "none". Configuration 3 on 4 disks writes -1 where param1 would go.
  // Configurations 3 and 10 report status 2 with a partition left in the nonraid record.
  // Configuration 9 on 4 disks is the only row that builds all four slots, with md2 taking level2
  // raid0 and param2 128.
  return {
      {1,
       {{0, {"1", kNoMembers, none_none}},
        {1, {"1", kNoMembers, none_none}},
        {2, {"1", kNoMembers, {"md0,raid5,64,1,sda2,sdb2,null,null,ext4", Null("md1"), Null("md2"), Null("md3")}}},
        {3, {"1", kNoMembers, {"md0,raid5,64,1,sda2,sdb2,sdc2,null,ext4", Null("md1"), Null("md2"), Null("md3")}}},
        {4, {"1", kNoMembers, {"md0,raid5,64,1,sda2,sdb2,sdc2,sdd2,ext4", Null("md1"), Null("md2"), Null("md3")}}},
        {5, {"1", kNoMembers, {None("md0"), Null("md1"), Null("md2"), Null("md3")}}}},
       plain_other},
      {2,
       {{2, {"1", kNoMembers, {"md0,raid5,64,0,sda2,sdb2,null,null,ext4", "md1,linear,-1,0,sda3,sdb3,null,null,ext4", Null("md2"), Null("md3")}}},
        {3, {"1", kNoMembers, {"md0,raid5,64,0,sda2,sdb2,sdc2,null,ext4", "md1,linear,-1,0,sda3,sdb3,sdc3,null,ext4", Null("md2"), Null("md3")}}},
        {4, {"1", kNoMembers, {"md0,raid5,64,0,sda2,sdb2,sdc2,sdd2,ext4", "md1,linear,-1,0,sda3,sdb3,sdc3,sdd3,ext4", Null("md2"), Null("md3")}}}},
       plain_other},
      {3,
       {{3, {"2", "nonraid,sdc2,null,null,null", {"md0,raid5,64,1,sda2,sdb2,null,null,ext4", Null("md1"), Null("md2"), Null("md3")}}},
        {4, {"2", "nonraid,sdd2,null,null,null", {"md0,raid5,-1,1,sda2,sdb2,sdc2,null,ext4", Null("md1"), Null("md2"), Null("md3")}}}},
       {"2", "nonraid,sdc2,null,null,null", none_none}},
      {4,
       {{3, {"1", kNoMembers, {"md0,raid5,64,0,sda2,sdb2,null,null,ext4", "md1,linear,-1,null,sda3,sdb3,sdc2,null,ext4", Null("md2"), Null("md3")}}},
        {4, {"1", kNoMembers, {"md0,raid5,64,0,sda2,sdb2,sdc2,null,ext4", "md1,linear,null,null,sda3,sdb3,sdc3,sdd2,ext4", Null("md2"), Null("md3")}}}},
       plain_other},
      {5,
       {{4, {"1", kNoMembers, {"md0,raid5,64,1,sda2,sdb2,null,null,ext4", "md1,raid5,128,1,sdc2,sdd2,null,null,ext4", Null("md2"), Null("md3")}}}},
       plain_other},
      {6,
       {{4, {"1", kNoMembers, {"md0,raid5,64,0,sda2,sdb2,null,null,ext4", "md1,linear,-1,1,sda3,sdb3,sdc2,sdd2,ext4", Null("md2"), Null("md3")}}}},
       plain_other},
      {7,
       {{4, {"1", kNoMembers, {"md0,raid5,64,1,sda2,sdb2,null,null,ext4", "md1,raid5,128,1,sdc2,sdd2,null,null,ext4", Null("md2"), Null("md3")}}}},
       plain_other},
      {8,
       {{4, {"1", kNoMembers, {"md0,raid5,64,0,sdc2,sdd2,null,null,ext4", "md1,linear,null,null,sda2,sdb2,sdc3,sdd3,ext4", Null("md2"), Null("md3")}}}},
       plain_other},
      {9,
       {{4, {"1", kNoMembers, {"md0,raid5,64,0,sda2,sdb2,null,null,ext4", "md1,linear,null,null,sda3,sdb3,null,null,ext4", "md2,raid0,128,0,sdc2,sdd2,null,null,ext4", "md3,linear,null,null,sdc3,sdd3,null,null,ext4"}}}},
       {"1", kNoMembers, {None("md0"), None("md1"), None("md2"), None("md3")}}},
      {10,
       {{3, {"2", "nonraid,sdc2,null,null,null", {"md0,raid5,64,0,sda2,sdb2,null,null,ext4", "md1,linear,null,null,sda3,sdb3,null,null,ext4", Null("md2"), Null("md3")}}},
        {4, {"2", "nonraid,sdc2,sdd2,null,null", {"md0,raid5,64,0,sda2,sdb2,null,null,ext4", "md1,linear,null,null,sda3,sdb3,null,null,ext4", "md2,raid0,-1,1,sdc2,sdd2,null,null,ext4", Null("md3")}}}},
       {"2", "nonraid,sdc2,null,null,null", {None("md0"), None("md1"), None("md2"), Null("md3")}}},
      {11,
       {{4, {"1", kNoMembers, {"md0,raid5,64,0,sda2,sdb2,null,null,ext4", "md1,raid5,64,0,sdc2,sdd2,null,null,ext4", "md2,linear,-1,1,sda3,sdb3,sdc3,sdd3,ext4", Null("md3")}}}},
       {"1", kNoMembers, {None("md0"), None("md1"), None("md2"), Null("md3")}}},
  };
}
// clang-format on

TEST_F(FreshTableTest, EveryConfigurationWithEveryDiskCount) {
  // Crosses every configuration with every disk count from 0 to 5, so for each one both the listed
  // rows and the fallback row are exercised.
  for (const Configuration& configuration : DecisionTable()) {
    for (int disks = 0; disks <= 5; ++disks) {
      std::string config = std::to_string(configuration.config);
      SCOPED_TRACE("config " + config + ", disks " + std::to_string(disks));
      auto found = configuration.rows.find(disks);
      // A disk count missing from rows selects other; for configuration 5, every count except 4
      // takes plain_other.
      const Row& row = found == configuration.rows.end() ? configuration.other
                                                         : found->second;
      // Compares the full staging text, so a wrong status, nonraid or array record all show in one
      // mismatch.
      EXPECT_EQ(Fresh(Args(config, std::to_string(disks))),
                Table(row.status, row.nonraid, row.arrays));
    }
  }
}

// Covers configurations 0, 12, -3, 99 and the non-numeric "x", all outside 1 to 11. Each yields
// the default seven lines, even though four disks are given.
TEST_F(FreshTableTest, ConfigurationOutsideTheTableKeepsAllSevenRecords) {
  const std::string expected = Table(
      "1", kNoMembers, {None("md0"), None("md1"), Null("md2"), Null("md3")});
  for (const char* config : {"0", "12", "-3", "x", "99"}) {
    SCOPED_TRACE(config);
    EXPECT_EQ(Fresh(Args(config, "4")), expected);
  }
}

// Status and nonraid records compare the texts "3", "10" and "4"; the
// array records go by the numbers the texts read as.
TEST_F(FreshTableTest, TextsAgainstNumbers) {
  // Traces "03" with 4 disks: as text it is not "3", so status and nonraid stay "1" and empty. As
  // a number it is 3, so the array records are configuration 3's four-disk ones, with -1 for
  // param. " 2" with "+2" still read as 2 and 2, giving configuration 2's two-disk arrays.
  struct Case {
    const char* config;
    const char* disks;
    std::string expected;
  } cases[] = {
      {"03", "4",
       Table("1", kNoMembers,
             {"md0,raid5,-1,1,sda2,sdb2,sdc2,null,ext4", Null("md1"),
              Null("md2"), Null("md3")})},
      {"3", "04",
       Table("2", "nonraid,sdc2,null,null,null",
             {"md0,raid5,-1,1,sda2,sdb2,sdc2,null,ext4", Null("md1"),
              Null("md2"), Null("md3")})},
      {"3", "2",
       Table("2", "nonraid,sdc2,null,null,null",
             {None("md0"), None("md1"), Null("md2"), Null("md3")})},
      {"010", "4",
       Table("1", kNoMembers,
             {"md0,raid5,64,0,sda2,sdb2,null,null,ext4",
              "md1,linear,null,null,sda3,sdb3,null,null,ext4",
              "md2,raid0,-1,1,sdc2,sdd2,null,null,ext4", Null("md3")})},
      {"10", "4x",
       Table("2", "nonraid,sdc2,null,null,null",
             {"md0,raid5,64,0,sda2,sdb2,null,null,ext4",
              "md1,linear,null,null,sda3,sdb3,null,null,ext4",
              "md2,raid0,-1,1,sdc2,sdd2,null,null,ext4", Null("md3")})},
      {" 2", "+2",
       Table("1", kNoMembers,
             {"md0,raid5,64,0,sda2,sdb2,null,null,ext4",
              "md1,linear,-1,0,sda3,sdb3,null,null,ext4", Null("md2"),
              Null("md3")})},
      {"11", "3",
       Table("1", kNoMembers,
             {None("md0"), None("md1"), None("md2"), Null("md3")})},
  };
  // Traces "10" with "4x": "4x" is not the text "4", so the nonraid record keeps only sdc2 from
  // the fallback row. Read as the number 4, it still builds md2 with level2 raid0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("config \"") + c.config + "\", disks \"" +
                 c.disks + "\"");
    EXPECT_EQ(Fresh(Args(c.config, c.disks)), c.expected);
  }
}

// Holds all four array records with null in every field: the expected tail of each plain-disk
// table written with level1 "normal".
const char kEmptySlots[] =
    "md0,null,null,null,null,null,null,null,null\n"
    "md1,null,null,null,null,null,null,null,null\n"
    "md2,null,null,null,null,null,null,null,null\n"
    "md3,null,null,null,null,null,null,null,null\n";

// With level1 "normal" the table has status 0 and the fs argument as its filesystem. The nonraid
// record lists sdX2 only for marked disks, in bay order, with no null padding, so no markers give
// the bare "nonraid".
TEST_F(FreshTableTest, PlainDisksListThePresentDisksOnly) {
  struct Case {
    const char* markers;
    const char* nonraid;
  } cases[] = {
      {"ac", "nonraid,sda2,sdc2"},
      {"", "nonraid"},
      {"abcd", "nonraid,sda2,sdb2,sdc2,sdd2"},
      {"d", "nonraid,sdd2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("markers ") + c.markers);
    // Resets because markers from the previous case would otherwise remain and add disks.
    ResetSandbox();
    // The presence of this general marker is what keeps the writer from running the bay probe.
    Write("/tmp/web_format_dev", "");
    MarkDisks(c.markers);
    CaptureOutput();
    // Uses configuration 3 with 4 disks, which would build arrays in an array table; here they
    // must change nothing.
    CommandLine args = {"normal", "raid0", "3", "4", "64", "128", "xfs", "0"};
    EXPECT_EQ(Fresh(args), std::string("status,0\nfilesystem,xfs\n") +
                               c.nonraid + "\n" + kEmptySlots)
        << "configuration and disk count play no part";
    // Nothing is printed while the general marker exists.
    EXPECT_EQ(CapturedOutput(), "");
    EXPECT_TRUE(CommandLog().empty()) << "no bay probe with the general marker";
  }
}

// Without /tmp/web_format_dev the writer runs probe_bays before reading the per-disk markers. The
// older marker a and the probe's b and d therefore all appear, in bay order.
TEST_F(FreshTableTest, PlainDisksProbeTheBaysWhenTheGeneralMarkerIsMissing) {
  SetBays("bd");
  MarkDisks("a");  // left from before; the probe adds b and d
  CaptureOutput();
  EXPECT_EQ(Fresh({"normal", "none", "1", "2", "none", "none", "ext4", "0"}),
            std::string("status,0\nfilesystem,ext4\nnonraid,sda2,sdb2,sdd2\n") +
                kEmptySlots);
  // The missing general marker is reported on standard output, not among the diagnostics.
  EXPECT_EQ(Unrooted(CapturedOutput()),
            "/tmp/web_format_dev : No such file or directory\n");
  EXPECT_EQ(CommandLog(), std::vector<std::string>{"probe_bays"});
}

// A failing probe does not stop the table: Fresh still requires kDone, and the nonraid record
// lists the one marker already present, sdc2.
TEST_F(FreshTableTest, PlainDisksAreWrittenEvenWhenTheProbeFails) {
  MakeCommandFail("probe_bays");
  MarkDisks("c");
  CaptureOutput();
  EXPECT_EQ(
      Fresh({"normal", "none", "1", "2", "none", "none", "ext4", "0"}),
      std::string("status,0\nfilesystem,ext4\nnonraid,sdc2\n") + kEmptySlots);
  // Only drains the output here; its text is not checked.
  CapturedOutput();
}

// Only the texts a table writes must fit its records: the fs always, and
// the level and param texts the chosen array records take.
TEST_F(FreshTableTest, ProblemsAreTheTextsTheChosenRecordsCannotHold) {
  // The longest record that carries the fs is configuration 4's linear md1 on 4 disks. Its text
  // before the fs, "md1,linear,null,null,sda3,sdb3,sdc3,sdd2,", is 41 characters, so fs85 makes
  // 126 and is accepted, while fs86 makes 127 and is refused.
  const std::string fs85(85, 'f');
  const std::string fs86(86, 'f');
  // The cases put the limit at 126 characters per record line. "filesystem," plus 115 is 126.
  // Configuration 1 on 4 disks gives 4 for "md0," + 40 level + 1 + 11 param + 3 for ",1," + 20 for
  // the members + 47 fs = 126. Configuration 3 writes -1 in place of param1, so level 50 and fs 46
  // reach 126.
  struct Case {
    const char* name;
    CommandLine args;
    // A text is also refused when it holds a comma, contains a record key such as "status" or
    // "md1", or is empty, but only when a chosen record writes it. Empty param1 fails for
    // configuration 1 yet passes for configuration 3 on 4 disks, which writes -1.
    bool accepted;
  } cases[] = {
      {"typical array table",
       {"raid1", "none", "2", "2", "64", "none", "ext4", "0"},
       true},
      {"typical plain disks",
       {"normal", "none", "1", "2", "none", "none", "ext4", "0"},
       true},
      {"plain disks take no level2 or params",
       {"normal", "", "1", "2", "", "a,b", "ext4", "0"},
       true},
      {"plain disks with fs holding a comma",
       {"normal", "none", "1", "2", "none", "none", "ext,4", "0"},
       false},
      {"plain disks with fs naming a key",
       {"normal", "none", "1", "2", "none", "none", "status", "0"},
       false},
      {"plain disks with empty fs",
       {"normal", "none", "1", "2", "none", "none", "", "0"},
       false},
      {"fs of 115 fits the filesystem record",
       {"normal", "none", "1", "2", "none", "none", std::string(115, 'f'), "0"},
       true},
      {"fs of 116 does not",
       {"normal", "none", "1", "2", "none", "none", std::string(116, 'f'), "0"},
       false},
      {"config 1 takes no level2 or param2",
       {"raid1", "", "1", "4", "64", "x\ny", "ext4", "0"},
       true},
      {"config 1 with empty param1",
       {"raid1", "none", "1", "4", "", "none", "ext4", "0"},
       false},
      {"config 1 with level1 naming a key",
       {"md1raid", "none", "1", "4", "64", "none", "ext4", "0"},
       false},
      {"unbuildable slots take no level",
       {"md1", "md2", "2", "5", "", "", "ext4", "0"},
       true},
      {"unknown configuration takes no level",
       {"md1", "", "x", "4", "", "", "ext4", "0"},
       true},
      {"config 3 with 4 disks takes no param1",
       {"raid5", "", "3", "4", "", "", "ext4", "0"},
       true},
      {"config 5 takes param2",
       {"raid1", "", "5", "4", "64", "", "ext4", "0"},
       false},
      {"config 5 takes no level2",
       {"raid1", "", "5", "4", "64", "32", "ext4", "0"},
       true},
      {"config 9 takes level2",
       {"raid1", "md3", "9", "4", "64", "32", "ext4", "0"},
       false},
      {"config 10 with 4 disks takes level2 but no param2",
       {"raid1", "raid0", "10", "4", "64", "", "ext4", "0"},
       true},
      {"config 10 with 3 disks takes no level2",
       {"raid1", "", "10", "3", "64", "", "ext4", "0"},
       true},
      {"linear record holds an fs of 85",
       {"r", "", "4", "4", "6", "", fs85, "0"},
       true},
      {"linear record holds no fs of 86",
       {"r", "", "4", "4", "6", "", fs86, "0"},
       false},
      {"level, param and fs of 98 together",
       {std::string(40, 'l'), "", "1", "4", std::string(11, 'p'), "",
        std::string(47, 'f'), "0"},
       true},
      {"level, param and fs of 99 together",
       {std::string(40, 'l'), "", "1", "4", std::string(12, 'p'), "",
        std::string(47, 'f'), "0"},
       false},
      {"level and fs of 96 beside a fixed -1",
       {std::string(50, 'l'), "", "3", "4", "", "", std::string(46, 'f'), "0"},
       true},
      {"level and fs of 97 beside a fixed -1",
       {std::string(51, 'l'), "", "3", "4", "", "", std::string(46, 'f'), "0"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes only the arguments; an empty string means accepted, and any other text is shown when
    // the expectation fails.
    std::string problem = Fresh_Table_Problem(c.args);
    EXPECT_EQ(problem.empty(), c.accepted) << problem;
  }
}

// Runs the sandboxed binary end to end. The previous table is replaced by kTypicalTable in
// /etc/raidtab2web and both flash copies, the logged commands match the commit's, and the staging
// copy is gone afterwards.
TEST_F(FreshTableTest, FreshTableIsCommittedToTheLiveTableAndBothFlashCopies) {
  // Seeds an old table so that a commit which did nothing would show.
  WriteTable("status,0\nold table\n");
  RunResult run =
      Run("volplan", {"raid1", "none", "2", "2", "64", "none", "ext4", "0"});
  const std::string& expected = kTypicalTable;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(CommandLog(), kCommitCommands);
  EXPECT_EQ(Read("/etc/raidtab2web"), expected);
  EXPECT_EQ(Flash(0, "raidtab2web"), expected);
  EXPECT_EQ(Flash(1, "raidtab2web"), expected);
  EXPECT_FALSE(Exists("/tmp/raidtab2web"));
}

TEST_F(FreshTableTest, ForcedPlainDiskTableProbesBaysBeforeTheCommit) {
  // Operation "1" asked for, but both disks carry markers: a fresh table.
  SetBays("ab");
  MarkDisks("ab");
  RunResult run =
      Run("volplan", {"normal", "none", "1", "2", "none", "none", "ext4", "1"});
  const std::string expected =
      std::string("status,0\nfilesystem,ext4\nnonraid,sda2,sdb2\n") +
      kEmptySlots;
  EXPECT_EQ(run.status, 0);
  // Without the general marker the probe runs, and its complaint reaches standard output, as in
  // the in-process case.
  EXPECT_EQ(Unrooted(run.out),
            "/tmp/web_format_dev : No such file or directory\n");
  // The probe is logged ahead of the commit's commands.
  EXPECT_EQ(CommandLog(), With_Commit({"probe_bays"}));
  EXPECT_EQ(Read("/etc/raidtab2web"), expected);
  EXPECT_EQ(Flash(0, "raidtab2web"), expected);
  EXPECT_EQ(Flash(1, "raidtab2web"), expected);
}

// level2 "md2" only matters because configuration 9 on 4 disks writes level2 into md2. The refusal
// comes with exit status 2 and the help hint, and no command runs, no staging copy appears, and
// the old table stays.
TEST_F(FreshTableTest, RejectedTextsTouchNoFile) {
  WriteTable("status,0\nold table\n");
  RunResult run =
      Run("volplan", {"raid1", "md2", "9", "4", "64", "32", "ext4", "0"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "volplan: level2 \"md2\" contains the record key \"md2\"\n" +
                Help_Hint("volplan"));
  EXPECT_TRUE(CommandLog().empty());
  EXPECT_FALSE(Exists("/tmp/raidtab2web"));
  EXPECT_EQ(Read("/etc/raidtab2web"), "status,0\nold table\n");
}

// Something other than a regular file standing where the staging copy
// goes is someone else's: it is left alone, no fresh table is written,
// and the commit's copies find nothing they could publish, so the previous
// table stays everywhere.
TEST_F(FreshTableTest, StagingPathHoldingSomethingElseIsLeftAlone) {
  // The commit's closing rm still removes a symlink, not a directory.
  struct Case {
    const char* name;
    bool directory;  // else a dangling symlink
    // Holds the tail of cp's complaint in standard error, which differs for a directory and a
    // dangling symlink.
    const char* copy_complaint;
  } cases[] = {
      {"a directory", true,
       "cp: -r not specified; omitting directory '/tmp/raidtab2web'\n"},
      {"a dangling symlink", false,
       "cp: cannot stat '/tmp/raidtab2web': No such file or directory\n"},
  };
  const std::string old_table = "status,0\nold table\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(old_table);
    // Seeds both flash copies with the old table, to show the commit's copies replaced neither.
    Write("/.sim/flash/mtdblock0/raidtab2web", old_table);
    Write("/.sim/flash/mtdblock1/raidtab2web", old_table);
    PutInTheWay("/tmp/raidtab2web", c.directory);
    RunResult run =
        Run("volplan", {"raid1", "none", "2", "2", "64", "none", "ext4", "0"});
    // The run ends with status 1 while the commit's commands still run, which is why cp's
    // complaint also appears.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Only the first line of standard error is volplan's own diagnostic; the later lines come from
    // the commit's commands.
    EXPECT_EQ(Unrooted(run.err).substr(0, Unrooted(run.err).find('\n') + 1),
              "volplan: cannot create /tmp/raidtab2web: something other than "
              "a regular file stands there; /etc/raidtab2web left unchanged; "
              "fresh layout table not written\n");
    EXPECT_NE(Unrooted(run.err).find(c.copy_complaint), std::string::npos)
        << run.err;
    EXPECT_EQ(Exists("/tmp/raidtab2web"), c.directory);
    EXPECT_EQ(Read("/etc/raidtab2web"), old_table);
    EXPECT_EQ(Flash(0, "raidtab2web"), old_table);
    EXPECT_EQ(Flash(1, "raidtab2web"), old_table);
  }
}

// Not even through a symlink to a device that takes no byte: the fresh
// table is not written there, nor the symlink removed.
TEST_F(FreshTableTest, StagingSymlinkIsNotWrittenThrough) {
  // Points the symlink at /dev/full. The outcome must come from the check on what stands at the
  // staging path, with the same message as the end-to-end case, and the link must survive.
  std::filesystem::create_symlink("/dev/full", At("/tmp/raidtab2web"));
  CaptureOutput();
  EXPECT_EQ(Write_Fresh_Table(Runner(), {"normal", "none", "1", "2", "none",
                                         "none", "ext4", "0"}),
            Outcome::kFailed);
  // Nothing is printed on standard output; the refusal appears only among the errors.
  EXPECT_EQ(CapturedOutput(), "");
  EXPECT_EQ(Unrooted(CapturedErrors()),
            "volplan: cannot create /tmp/raidtab2web: something other than a "
            "regular file stands there; /etc/raidtab2web left unchanged; "
            "fresh layout table not written\n");
  EXPECT_TRUE(std::filesystem::is_symlink(At("/tmp/raidtab2web")));
  EXPECT_TRUE(CommandLog().empty()) << "no bay probe for a table not written";
}

}  // namespace
