// Operation "1": the post-format update against the live table, in
// process and end to end.
#include "volplan/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/outcome.h"
#include "common/report.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include "volplan/fresh_table.h"

namespace {

// Default run texts are configuration "2" and disk count "2". Update builds a CommandLine with op
// "1" from them, so each case varies only level, param and fs.
class UpdateTest : public Sandbox {
 protected:
  void Populate() override {
    Set_Program_Name("volplan");
    Texts("2", "2");
  }
  // The run's configuration number and disk count texts.
  void Texts(const std::string& config, const std::string& disks) {
    // Both Update and the direct Get_New_Members calls read texts_, so Texts must run before
    // either of them.
    texts_ = {config, disks};
  }
  // An update of `level` with `param` and `fs`, under the run's texts.
  Outcome Update(const std::string& level, const std::string& param,
                 const std::string& fs) {
    // Positions follow CommandLine: level1, level2, config, disks, param1, param2, fs, op. Here
    // level2 and param2 are "none" and op is "1".
    return Update_After_Format(
        Runner(), {level, "none", texts_.configuration, texts_.disk_count,
                   param, "none", fs, "1"});
  }
  void List(const std::string& lines) {
    // The second list, one /dev path per line, names the disks the update reads.
    Write("/tmp/web_wait_format_2ndlist", lines);
  }
  // "(none)" stands for an absent live table, so comparisons can use plain strings.
  std::string Table() { return Read("/etc/raidtab2web").value_or("(none)"); }
  std::vector<std::string> Copies(std::size_t count) {
    // The expected log is count repetitions of kReplaceCommand, one per table rewrite.
    return std::vector<std::string>(count, kReplaceCommand);
  }

  RunTexts texts_;
};

// A slot counts as free when its first member is null, its slot is empty, or it has no line; a
// first member of "none" counts as taken. With no free slot the name keeps the caller's "kept".
TEST_F(UpdateTest, NextFreeArrayIsTheFirstSlotWhoseFirstMemberIsNull) {
  struct Case {
    const char* name;
    std::string table;
    const char* expected;
  } cases[] = {
      {"none is not free",
       "nonraid\n" +
           Slots("md0,none,none,none,none,none,none,none,none", "", "", ""),
       "md1"},
      {"empty slots", "nonraid\n" + Slots("", "", "", ""), "md0"},
      {"first member decides",
       "nonraid\n" + Slots("md0,raid1,64,1,sda2,sdb2,null,null,ext4",
                           "md1,raid1,64,1,null,sdc2,null,null,ext4", "", ""),
       "md1"},
      {"slot without a line",
       "nonraid\nmd0,raid1,64,1,sda2,null,null,null,ext4\n", "md1"},
      {"all taken",
       "nonraid\n" + Slots("md0,none,none,none,none,none,none,none,none",
                           "md1,none,none,none,none,none,none,none,none",
                           "md2,none,none,none,none,none,none,none,none",
                           "md3,linear,-1,0,sda3,null,null,null,ext4"),
       "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTable(c.table);
    std::string name = "kept";
    // Next_Free_Array writes into name only when it finds a free slot.
    Next_Free_Array(name);
    EXPECT_EQ(name, c.expected);
  }
}

// The code is "2" when nonraid and some array both have members, "1" when only arrays do, and "0"
// otherwise, even when only nonraid has members. A "none" member counts for an array.
TEST_F(UpdateTest, TableStatusCountsNoneAsAMember) {
  struct Case {
    const char* name;
    std::string table;
    const char* code;
  } cases[] = {
      {"both",
       "nonraid,sdc2\n" +
           Slots("", "md1,raid1,64,1,sda2,sdb2,null,null,ext4", "", ""),
       "2"},
      {"arrays only",
       "nonraid,null,null,null,null\n" +
           Slots("md0,raid1,64,1,sda2,sdb2,null,null,ext4", "", "", ""),
       "1"},
      {"nonraid only", "nonraid,sda2,sdb2\n" + Slots("", "", "", ""), "0"},
      {"neither", "nonraid\n" + Slots("", "", "", ""), "0"},
      {"none marks",
       "nonraid,null,null,null,null\n" +
           Slots("md0,none,none,none,none,none,none,none,none", "", "", ""),
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTable(c.table);
    std::string code = "x";
    Table_Status(code);
    EXPECT_EQ(code, c.code);
  }
}

// The table of new members, row for row. The list names sdb, sdc and sdd;
// sdb2 and sdc2 are in md0 and sdd2 in the nonraid record, so the data
// fill gives sdd2 alone (taking it out of the nonraid record) and the
// remainder fill gives sdb3, sdc3 and sdd2.
TEST_F(UpdateTest, GetNewMembersFollowsDiskCountConfigurationAndLevel) {
  // Sentinel values that show where Get_New_Members leaves the caller's list as it was.
  const Members unchanged = {"x1", "x2", "x3", "x4"};
  // With disks "3": linear under configuration 1 or 4 gets sdb3, sdc3, sdd2, but under 10 only
  // sdb3 and sdc3. "Linear" with a capital behaves like raid5 under 2. Disk counts "1", "4" and
  // "x" leave the list alone.
  struct Case {
    const char* disks;
    const char* config;
    const char* level;
    Members expected;
  } cases[] = {
      {"3", "1", "linear", {"sdb3", "sdc3", "sdd2", "null"}},
      {"3", "2", "raid5", {"sdd2", "", "", "null"}},
      {"3", "1", "Linear", {"sdd2", "", "", "null"}},
      {"3", "3", "raid1", {"sdd2", "", "null", "null"}},
      {"3", "3", "raid5", unchanged},
      {"3", "3", "linear", unchanged},
      {"3", "4", "linear", {"sdb3", "sdc3", "sdd2", "null"}},
      {"3", "4", "raid0", {"sdd2", "", "null", "null"}},
      {"3", "10", "linear", {"sdb3", "sdc3", "null", "null"}},
      {"3", "10", "raid1", {"sdd2", "", "null", "null"}},
      {"3", "5", "linear", unchanged},
      {"3", "9", "raid1", unchanged},
      {"3", "11", "raid1", unchanged},
      {"3", "0", "linear", unchanged},
      {"3", "03", "raid1", {"sdd2", "", "null", "null"}},
      {"2", "1", "linear", {"sdb3", "sdc3", "null", "null"}},
      {"2", "2", "raid1", {"sdd2", "", "null", "null"}},
      {"2", "3", "raid1", unchanged},
      {"2", "4", "linear", unchanged},
      {"4", "1", "raid1", unchanged},
      {"4", "2", "linear", unchanged},
      {"1", "1", "linear", unchanged},
      {"x", "2", "raid1", unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("disks ") + c.disks + ", config " + c.config +
                 ", level " + c.level);
    // Every row needs a fresh sandbox, because the data fill rewrites the table in each row.
    ResetSandbox();
    Texts(c.config, c.disks);
    WriteTable("nonraid,sdd2,null,null,null\n" +
               Slots("md0,raid1,64,0,sdb2,sdc2,null,null,ext4", "", "", ""));
    List("/dev/sdb\n/dev/sdc\n/dev/sdd\n");
    Members members = unchanged;
    CaptureOutput();
    EXPECT_EQ(Get_New_Members(Runner(), c.level, texts_, members),
              Outcome::kDone);
    std::string out = CapturedOutput();
    EXPECT_EQ(members, c.expected);
    // For every row, the data fill finds sdb2 and sdc2 already in md0 and reports each once.
    EXPECT_EQ(out, "sdb2 exist\nsdc2 exist\n");
    EXPECT_EQ(Table(),
              "nonraid,null,null,null,null\n" +
                  Slots("md0,raid1,64,0,sdb2,sdc2,null,null,ext4", "", "", ""))
        << "the data fill always runs and takes sdd2 out";
  }
}

// With "normal", the partition 2 of each listed disk joins nonraid after the existing members, and
// array members stay out. The filesystem record takes the fs argument, and status becomes "2".
TEST_F(UpdateTest, PlainDiskUpdateAddsListedDisksToNonraid) {
  struct Case {
    const char* name;
    const char* list;
    const char* nonraid;
    const char* status;
    std::size_t copies;
  } cases[] = {
      {"new disk after the old one", "/dev/sdd\n",
       "nonraid,sdc2,sdd2,null,null", "2", 3},
      // sdc2 is taken out (written at once), then placed back in its slot.
      {"listed disk already there", "/dev/sdc\n", "nonraid,sdc2,null,null,null",
       "2", 4},
      {"array member stays out", "/dev/sda\n/dev/sdb\n",
       "nonraid,sdc2,sdb2,null,null", "2", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable("status,1\nfilesystem,ext4\nnonraid,sdc2,null,null,null\n" +
               Slots("md0,raid1,64,1,sda2,null,null,null,ext4", "", "", ""));
    List(c.list);
    CaptureOutput();
    EXPECT_EQ(Update("normal", "none", "xfs"), Outcome::kDone);
    CapturedOutput();
    EXPECT_EQ(Table(),
              std::string("status,") + c.status + "\nfilesystem,xfs\n" +
                  c.nonraid + "\n" +
                  Slots("md0,raid1,64,1,sda2,null,null,null,ext4", "", "", ""));
    // The case where the listed disk is already in nonraid costs one extra copy for its removal
    // and reinsertion.
    EXPECT_EQ(CommandLog(), Copies(c.copies));
  }
}

// Without the second list, the update reports it in the output yet still pads nonraid to four
// members. Status becomes "0", since only nonraid has members.
TEST_F(UpdateTest, PlainDiskUpdateWithoutSecondListRewritesNonraidInFull) {
  WriteTable("status,1\nfilesystem,ext4\nnonraid,sda2,sdc2\n" +
             Slots("", "", "", ""));
  CaptureOutput();
  EXPECT_EQ(Update("normal", "none", "ext4"), Outcome::kDone);
  EXPECT_EQ(Unrooted(CapturedOutput()),
            "/tmp/web_wait_format_2ndlist: No such file or directory\n");
  EXPECT_EQ(Table(),
            "status,0\nfilesystem,ext4\nnonraid,sda2,sdc2,null,null\n" +
                Slots("", "", "", ""));
}

// Configuration "3" or "10" with the disk count "3" also puts the listed
// disk left over into the nonraid record; the texts decide, not numbers.
TEST_F(UpdateTest, ArrayUpdateFillsNonraidForConfigurationsThreeAndTenOnly) {
  // After every case md0 is the raid1 array on the data partitions, and md1 is its linear
  // companion on the remainder partitions.
  const std::string arrays =
      Slots("md0,raid1,64,0,sda2,sdb2,null,null,ext4",
            "md1,linear,-1,0,sda3,sdb3,null,null,ext4", "", "");
  // Only the exact texts "10" and "3" put sdc2 into nonraid and lift status to "2". "010" or "03"
  // leave nonraid all null and status at "1".
  struct Case {
    const char* config;
    const char* disks;
    std::string head;
  } cases[] = {
      {"10", "3", "status,2\nfilesystem,ext4\nnonraid,sdc2,null,null,null\n"},
      {"010", "3", "status,1\nfilesystem,ext4\nnonraid,null,null,null,null\n"},
      {"10", "03", "status,1\nfilesystem,ext4\nnonraid,null,null,null,null\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("config ") + c.config + ", disks " + c.disks);
    ResetSandbox();
    Texts(c.config, c.disks);
    WriteTable("status,0\nfilesystem,ext4\nnonraid,null,null,null,null\n" +
               Slots("", "", "", ""));
    List("/dev/sda\n/dev/sdb\n/dev/sdc\n");
    CaptureOutput();
    EXPECT_EQ(Update("raid1", "64", "ext4"), Outcome::kDone);
    CapturedOutput();
    EXPECT_EQ(Table(), c.head + arrays);
  }
}

// Two real arrays and two "none" slots leave no room, so both the array and its companion are
// refused on errors. The outcome is kFailed, yet the nonraid and status rewrites still run.
TEST_F(UpdateTest, NoFreeSlotWritesNoArrayRecordButTheRestGoesOn) {
  const std::string full = Slots("md0,raid1,64,0,sda2,sdb2,null,null,ext4",
                                 "md1,linear,-1,0,sda3,sdb3,null,null,ext4",
                                 "md2,none,none,none,none,none,none,none,none",
                                 "md3,none,none,none,none,none,none,none,none");
  WriteTable("status,1\nfilesystem,ext4\nnonraid,sdc2,null,null,null\n" + full);
  Texts("10", "3");
  List("/dev/sdc\n/dev/sdd\n");
  CaptureOutput();
  Outcome outcome = Update("raid1", "64", "ext4");
  // Neither fill reports an existing member here, so nothing reaches the output.
  EXPECT_EQ(CapturedOutput(), "");
  EXPECT_EQ(CapturedErrors(),
            "volplan: no free array slot for the new raid1 array; no array "
            "record written\n"
            "volplan: no free array slot for the linear companion of the new "
            "raid1 array; no linear record written\n");
  EXPECT_EQ(outcome, Outcome::kFailed);
  // The fills took sdc2 out of the nonraid record; the nonraid update put
  // both listed disks back.
  EXPECT_EQ(Table(),
            "status,2\nfilesystem,ext4\nnonraid,sdc2,sdd2,null,null\n" + full);
}

// The new raid1 takes md3, the last free slot, and the companion is refused rather than written
// over it.
TEST_F(UpdateTest, CompanionWithoutFreeSlotIsNotWrittenOverTheNewArray) {
  const std::string taken =
      Slots("md0,none,none,none,none,none,none,none,none",
            "md1,none,none,none,none,none,none,none,none",
            "md2,none,none,none,none,none,none,none,none", "");
  const std::string refused =
      "volplan: no free array slot for the linear companion of the new "
      "raid1 array; no linear record written\n";
  const std::string skipped =
      "volplan: skipping line \"/dev/sde\" of /tmp/web_wait_format_2ndlist: "
      "it names no disk sda, sdb, sdc or sdd\n";
  struct Case {
    const char* name;
    const char* list;
    std::string md3;
    std::string err;
  } cases[] = {
      {"only one slot left", "/dev/sda\n/dev/sdb\n",
       "md3,raid1,64,0,sda2,sdb2,null,null,ext4", refused},
      // The new array got no member, so its slot still reads as free. The
      // line is skipped once by each fill that reads the list.
      {"new array without members", "/dev/sde\n",
       "md3,raid1,64,0,null,null,null,null,ext4",
       skipped + skipped + skipped + refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable("status,1\nfilesystem,ext4\nnonraid\n" + taken);
    List(c.list);
    CaptureOutput();
    EXPECT_EQ(Update("raid1", "64", "ext4"), Outcome::kFailed);
    CapturedOutput();
    EXPECT_EQ(Unrooted(CapturedErrors()), c.err);
    // md0 to md2 stay as they were, status stays "1", and only md3 changes.
    EXPECT_EQ(Table(),
              "status,1\nfilesystem,ext4\nnonraid\n" +
                  Slots("md0,none,none,none,none,none,none,none,none",
                        "md1,none,none,none,none,none,none,none,none",
                        "md2,none,none,none,none,none,none,none,none", c.md3));
  }
}

// Every fresh array table, updated with every disk listed, still holds
// its seven records with the right number of fields and no empty field.
TEST_F(UpdateTest, UpdatesOfFreshTablesWriteNoMalformedRecord) {
  // Expected record names in file order, indexed by the line count.
  const char* names[] = {"status", "filesystem", "nonraid", "md0",
                         "md1",    "md2",        "md3"};
  // 11 configurations × 3 disk counts × 2 levels make 66 runs.
  for (int config = 1; config <= 11; ++config) {
    for (int disks = 2; disks <= 4; ++disks) {
      for (const char* level : {"raid1", "linear"}) {
        std::string config_text = std::to_string(config);
        SCOPED_TRACE("config " + config_text + ", disks " +
                     std::to_string(disks) + ", level " + level);
        ResetSandbox();
        Texts(config_text, std::to_string(disks));
        EXPECT_EQ(Write_Fresh_Table(Runner(), {level, "raid0", config_text,
                                               std::to_string(disks), "64",
                                               "32", "ext4", "0"}),
                  Outcome::kDone);
        // The fresh table is written only to the staging file; copying it into the live table
        // makes it the update's input.
        WriteTable(*Read("/tmp/raidtab2web"));
        List("/dev/sda\n/dev/sdb\n/dev/sdc\n/dev/sdd\n");
        // Where no members are found for the new array, its slot still
        // reads as free and the companion is refused on standard error.
        CaptureOutput();
        (void)Update(level, "64", "ext4");
        CapturedOutput();

        std::istringstream table(Table());
        std::size_t count = 0;
        for (std::string line; std::getline(table, line); ++count) {
          // The ASSERT ends the case on an eighth line before names[count] reads past the array.
          ASSERT_LT(count, 7u);
          EXPECT_EQ(line.rfind(std::string(names[count]) + ",", 0), 0u) << line;
          EXPECT_EQ(line.find(",,"), std::string::npos) << line;
          EXPECT_NE(line.back(), ',') << line;
          std::size_t fields = std::count(line.begin(), line.end(), ',') + 1;
          // Status and filesystem hold 2 fields, nonraid holds 5, and each array record holds 9.
          std::size_t expected = count >= 3 ? 9 : count == 2 ? 5 : 2;
          EXPECT_EQ(fields, expected) << line;
        }
        EXPECT_EQ(count, 7u);
      }
    }
  }
}

// End to end: a plain-disk fresh table from operation "0" on two formatted
// disks, then operation "1" turns them into a raid1 md0 with its linear
// companion md1. The companion finds md1 only because md0's record is
// already in the live table, and takes the remainder partitions because
// md0 already holds the data partitions.
TEST_F(UpdateTest, FreshTableThenUpdateThroughTheExecutable) {
  Write("/tmp/web_format_dev", "");
  Write("/tmp/web_format_dev_sda", "");
  Write("/tmp/web_format_dev_sdb", "");
  RunResult fresh = RunExecutable(
      "volplan", {"normal", "none", "2", "2", "none", "none", "ext4", "0"});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(Table(), "status,0\nfilesystem,ext4\nnonraid,sda2,sdb2\n" +
                         Slots("", "", "", ""));
  EXPECT_EQ(CommandLog(), kCommitCommands);

  // Clearing the log lets the update's commands be counted on their own.
  ClearCommandLog();
  Remove("/tmp/web_format_dev_sda");
  Remove("/tmp/web_format_dev_sdb");
  List("/dev/sda\n/dev/sdb\n");
  RunResult update = RunExecutable(
      "volplan", {"raid1", "none", "2", "2", "64", "none", "ext4", "1"});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_EQ(update.out, "sda2 exist\nsdb2 exist\n")
      << "the companion's data fill finds both in md0";
  EXPECT_EQ(update.err, "");
  const std::string expected =
      "status,1\nfilesystem,ext4\nnonraid,null,null,null,null\n" +
      Slots("md0,raid1,64,0,sda2,sdb2,null,null,ext4",
            "md1,linear,-1,0,sda3,sdb3,null,null,ext4", "", "");
  EXPECT_EQ(Table(), expected);
  // After the commit both flash copies must equal the live table.
  EXPECT_EQ(Flash(0, "raidtab2web"), expected);
  EXPECT_EQ(Flash(1, "raidtab2web"), expected);
  // Two removals from the nonraid record, md0, md1, status; then the commit.
  EXPECT_EQ(CommandLog(), With_Commit(Copies(5)));
}

// Under configuration "1" with disks "3", only the array refusal is printed and the table is
// unchanged. Exit status is 1, and Volplan_Main still runs the commit after the status rewrite.
TEST_F(UpdateTest, UpdateWithoutFreeSlotEndsWithStatusOne) {
  const std::string table =
      "status,1\nfilesystem,ext4\nnonraid,null,null,null,null\n" +
      Slots("md0,raid1,64,1,sda2,sdb2,null,null,ext4",
            "md1,none,none,none,none,none,none,none,none",
            "md2,none,none,none,none,none,none,none,none",
            "md3,none,none,none,none,none,none,none,none");
  WriteTable(table);
  List("/dev/sdc\n");
  RunResult run =
      Run("volplan", {"raid1", "none", "1", "3", "64", "none", "ext4", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "volplan: no free array slot for the new raid1 array; no array "
            "record written\n");
  EXPECT_EQ(Table(), table);
  // The status record, then the commit.
  EXPECT_EQ(CommandLog(), With_Commit(Copies(1)));
}

}  // namespace
