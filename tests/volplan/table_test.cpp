// Record access over the live layout table.
#include "volplan/table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/outcome.h"
#include "common/report.h"
#include "tests/support/sandbox.h"

namespace {

// A live table with status and filesystem records, a nonraid record with two members, and four
// array slots: md0 and md1 name real partitions, and every field of md2 and md3 is null.
const char kTable[] =
    "status,1\n"
    "filesystem,ext4\n"
    "nonraid,sda2,sdc2\n"
    "md0,raid1,64,0,sda2,sdb2,null,null,ext4\n"
    "md1,linear,-1,0,sda3,sdb3,null,null,ext4\n"
    "md2,null,null,null,null,null,null,null,null\n"
    "md3,null,null,null,null,null,null,null,null\n";

// Populate sets the program name so that messages in CapturedErrors carry the "volplan:" prefix
// the expectations compare against.
class TableTest : public Sandbox {
 protected:
  void Populate() override { Set_Program_Name("volplan"); }
  // Takes the name by value, so callers see only the member list and not the name rewrite that the
  // first test checks.
  Members MembersOf(std::string name) {
    Members members;
    Get_Members(name, members);
    return members;
  }
};

// Every result holds exactly four members. For nonraid they are the fields after the name; for an
// array they are the fifth to eighth fields. Lists shorter than four are padded with "null".
TEST_F(TableTest, GetMembersReadsNonraidAndArrayRecords) {
  WriteTable(kTable);
  std::string name = "normal";
  Members members;
  Get_Members(name, members);
  EXPECT_EQ(name, "nonraid") << "the caller's name buffer changes";
  // The record "nonraid,sda2,sdc2" holds only two member fields, so two nulls are appended to
  // reach four.
  EXPECT_EQ(members, (Members{"sda2", "sdc2", "null", "null"}));

  // For an array, name, level, param and the fourth field come first, so
  // "md1,linear,-1,0,sda3,sdb3,null,null,ext4" yields sda3, sdb3, null, null.
  EXPECT_EQ(MembersOf("md1"), (Members{"sda3", "sdb3", "null", "null"}));
  EXPECT_EQ(MembersOf("md0"), (Members{"sda2", "sdb2", "null", "null"}));
  EXPECT_EQ(MembersOf("md3"), (Members{"null", "null", "null", "null"}));
}

// Lookup takes the first line containing the key. With two md1 lines, the later linear record is
// never seen.
TEST_F(TableTest, GetMembersTakesTheFirstLineContainingTheKey) {
  WriteTable(
      "nonraid\n"
      "md1,raid1,64,1,sdc2,sdd2,null,null,ext4\n"
      "md1,linear,-1,0,sda3,sdb3,null,null,ext4\n"
      "md2,raid0,64,1,sdb2\n");
  // The raid1 md1 line comes first, so it gives sdc2 and sdd2 rather than the linear record's sda3
  // and sdb3.
  EXPECT_EQ(MembersOf("md1"), (Members{"sdc2", "sdd2", "null", "null"}));
  // A bare "nonraid" line with no fields still gives four nulls rather than an empty list.
  EXPECT_EQ(MembersOf("nonraid"), (Members{"null", "null", "null", "null"}));
  EXPECT_EQ(MembersOf("md2"), (Members{"sdb2", "null", "null", "null"}))
      << "a short record leaves the rest null";
  EXPECT_EQ(MembersOf("md3"), (Members{"null", "null", "null", "null"}))
      << "a missing record reads as all null";
}

// With no live table, the path and its error text appear in the captured output rather than the
// errors, and the result is still four nulls.
TEST_F(TableTest, GetMembersWithoutTableSaysSoAndGivesNull) {
  CaptureOutput();
  Members members = MembersOf("md0");
  EXPECT_EQ(CapturedOutput(),
            At("/etc/raidtab2web") + ": No such file or directory\n");
  EXPECT_EQ(members, (Members{"null", "null", "null", "null"}));
}

// Get_Table_Line leaves out unchanged when there is no table. Otherwise it copies the first
// matching line without its line end (the \r of a \r\n goes too), and it sets "null" when no line
// matches.
TEST_F(TableTest, GetTableLineCopiesFirstMatchOrNull) {
  std::string out = "untouched";
  Get_Table_Line("md1", out);
  EXPECT_EQ(out, "untouched") << "no table: out stays as the caller set it";

  WriteTable(
      "md1,raid1,64,1,sdc2,sdd2,null,null,ext4\r\n"
      "md1,linear,-1,0,sda3,sdb3,null,null,ext4\n");
  Get_Table_Line("md1", out);
  EXPECT_EQ(out, "md1,raid1,64,1,sdc2,sdd2,null,null,ext4");
  Get_Table_Line("md3", out);
  EXPECT_EQ(out, "null");
}

// Every matching line is swapped in the staging file. Other lines pass through unchanged,
// including a last line with no line end. The staging file is then copied over the live table by
// one command through the runner.
TEST_F(TableTest, ReplaceTableLineReplacesEveryMatchAndCopiesOverLiveTable) {
  WriteTable(
      "status,1\n"
      "md1,raid1,64,1,sdc2,sdd2,null,null,ext4\n"
      "md1,linear,-1,0,sda3,sdb3,null,null,ext4\n"
      "tail without line end");
  // The replacement carries its own \n and is written as given in place of each md1 line.
  EXPECT_EQ(Replace_Table_Line(Runner(), "md1",
                               "md1,null,null,null,null,null,null,null,null\n"),
            Outcome::kDone);
  const std::string expected =
      "status,1\n"
      "md1,null,null,null,null,null,null,null,null\n"
      "md1,null,null,null,null,null,null,null,null\n"
      "tail without line end";
  EXPECT_EQ(Read("/etc/raidtab2web"), expected);
  EXPECT_EQ(Read("/tmp/raidtab2web"), expected)
      << "the staging copy stays for the commit";
  // The rewrite itself runs in process; the copy is the only command logged.
  EXPECT_EQ(CommandLog(),
            std::vector<std::string>{"cp /tmp/raidtab2web /etc/raidtab2web"});
}

// An absent live table is reported in the output, yet the result is kDone. No copy runs, so the
// stale staging file is never published and no live table is created.
TEST_F(TableTest, ReplaceTableLineWithoutTableSaysSoAndCopiesNothing) {
  Write("/tmp/raidtab2web", "stale\n");
  CaptureOutput();
  EXPECT_EQ(Replace_Table_Line(Runner(), "status", "status,2\n"),
            Outcome::kDone);
  EXPECT_EQ(CapturedOutput(),
            At("/etc/raidtab2web") + ": No such file or directory\n");
  EXPECT_FALSE(Exists("/etc/raidtab2web"));
  EXPECT_TRUE(CommandLog().empty());
}

// When the staging path is held by a directory or a symlink, the replacement fails before any
// copy. The obstacle stays in place and the live table keeps kTable.
TEST_F(TableTest, StagingCopyThatCannotBeCreatedIsNotPublished) {
  struct Case {
    const char* name;
    bool directory;  // else a symlink to a file elsewhere
  } cases[] = {
      {"a directory where the staging file goes", true},
      {"a symlink where the staging file goes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh sandbox, since the directory case leaves a directory at the staging
    // path.
    ResetSandbox();
    WriteTable(kTable);
    if (c.directory) {
      MakeDir("/tmp/raidtab2web");
    } else {
      Write("/elsewhere", "someone else's\n");
      std::filesystem::create_symlink(At("/elsewhere"), At("/tmp/raidtab2web"));
    }
    CaptureOutput();
    EXPECT_EQ(Replace_Table_Line(Runner(), "status", "status,2\n"),
              Outcome::kFailed);
    EXPECT_EQ(CapturedOutput(),
              At("/tmp/raidtab2web") + ": No such file or directory\n");
    EXPECT_EQ(Unrooted(CapturedErrors()),
              "volplan: cannot create /tmp/raidtab2web: something other than "
              "a regular file stands there; /etc/raidtab2web left "
              "unchanged\n");
    EXPECT_EQ(Read("/etc/raidtab2web"), kTable);
    EXPECT_TRUE(CommandLog().empty())
        << "a stale staging copy must not be copied over the live table";
    EXPECT_TRUE(Exists("/tmp/raidtab2web")) << "left alone";
    // In the symlink case the link's target must still hold its own text, showing nothing was
    // written through the link; the directory case creates no such file.
    EXPECT_EQ(Read("/elsewhere"),
              c.directory ? std::nullopt
                          : std::optional<std::string>("someone else's\n"));
  }
}

// Each refused input leaves the live table byte for byte and runs no command. The long case is 4 +
// 251 + 1 = 256 characters, one over the limit.
TEST_F(TableTest, ReplaceTableLineRefusesWhatTheFormatCannotHold) {
  WriteTable(kTable);
  struct Case {
    const char* name;
    std::string key;
    std::string line;
  } cases[] = {
      {"empty key would match every line", "", "md0,x\n"},
      {"line longer than 255 characters", "md0",
       "md0," + std::string(251, 'x') + "\n"},
      {"no line end", "md0", "md0,raid1"},
      {"two lines", "md0", "md0,a\nmd9,b\n"},
      {"carriage return", "md0", "md0,a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Replace_Table_Line(Runner(), c.key, c.line), Outcome::kFailed);
    EXPECT_EQ(Read("/etc/raidtab2web"), kTable);
    EXPECT_TRUE(CommandLog().empty());
  }
}

// The limit is inclusive and counts the \n: 4 + 250 + 1 = 255 characters is accepted.
TEST_F(TableTest, LongestRecordLineIsAccepted) {
  WriteTable(kTable);
  std::string line = "md0," + std::string(250, 'x') + "\n";
  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(Replace_Table_Line(Runner(), "md0", line), Outcome::kDone);
  std::string expected = kTable;
  const std::size_t md0 = expected.find("md0,");
  // The expected table is kTable with the md0 line, through its \n, replaced by the new line.
  expected.replace(md0, expected.find('\n', md0) + 1 - md0, line);
  EXPECT_EQ(Read("/etc/raidtab2web"), expected);
}

}  // namespace
