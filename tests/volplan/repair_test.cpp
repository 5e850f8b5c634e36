// Repair of a linear array record: readiness of each member's disk from
// the readiness markers and the wait list, packing, and the rewrite of the
// one record, in process and end to end through the sandboxed volplan.
#include "volplan/repair.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "common/outcome.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"

namespace {

// A table around one record under repair; the other records must come
// through every repair byte for byte.
std::string TableWith(const std::string& record) {
  // Builds a table of status, filesystem, nonraid, a fixed md0 raid1 record, the given record, and
  // an md3 record. Both the before and after images use it, so any change outside the record under
  // repair fails the comparison.
  return "status,1\n"
         "filesystem,ext4\n"
         "nonraid,null,null,null,null\n"
         "md0,raid1,64,0,sda2,sdb2,null,null,ext4\n" +
         record + "\n" + "md3,null,null,null,null,null,null,null,null\n";
}

// Readiness comes from /web/hddok_<letter> markers first and from the wait list at
// /tmp/web_wait_format_list for disks without one.
class RepairTest : public Sandbox {
 protected:
  // Readiness markers for the bays named by their letters ("ac").
  void MarkReady(const std::string& bays) {
    for (char bay : bays) Write(std::string("/web/hddok_") + bay, "");
  }
  // nullopt leaves the wait list absent, which is a readiness case of its own.
  void WaitList(const std::optional<std::string>& text) {
    if (text) Write("/tmp/web_wait_format_list", *text);
  }
  // Check_Disk_Ready rewrites the member in place, to "null" when its disk is not ready, so the
  // copy taken by value carries the verdict.
  std::string Checked(std::string member) {
    Check_Disk_Ready(member);
    return member;
  }
};

// Members on unready disks become null, and the rest are packed forward in order, so sda3, sdb3,
// sdc3 with bays a and c ready give sda3, sdc3, null, null. Level, param, whole and fs are copied
// through. The first wait-list line naming a disk decides it: sda's line ends in 0, so a later
// "sda,ready,1" does not help.
TEST_F(RepairTest, LinearRecordKeepsOnlyMembersOnReadyDisks) {
  struct Case {
    const char* name;
    std::string record;
    std::string ready_bays;
    std::optional<std::string> wait_list;
    std::string expected;
  } cases[] = {
      {"markers alone, no wait list",
       "md1,linear,-1,0,sda3,sdb3,sdc3,null,ext4", "ac", std::nullopt,
       "md1,linear,-1,0,sda3,sdc3,null,null,ext4"},
      {"first wait-list line naming each disk decides",
       "md1,linear,-1,0,sda3,sdb3,sdc3,null,ext4", "",
       "md0,raid1,/dev/sda2,x,y,0,0\n"  // names sda, ends in 0
       "sdb,ready,1\n"
       "md2,raid1,/dev/sdc2,x,y,0,5\n"  // names sdc, ends in 5
       "sda,ready,1\n"                  // later lines do not help
       "sdc,ready,1\n",
       "md1,linear,-1,0,sdb3,null,null,null,ext4"},
      {"marker wins over a wait list that says no",
       "md1,linear,-1,0,sda3,sdb3,null,null,ext4", "b", "sda,0\nsdb,0\n",
       "md1,linear,-1,0,sdb3,null,null,null,ext4"},
      {"data partitions judged by their disk's marker",
       "md1,linear,-1,0,sdc2,sdd3,sdb2,null,ext4", "cb", std::nullopt,
       "md1,linear,-1,0,sdc2,sdb2,null,null,ext4"},
      {"nothing ready", "md1,linear,-1,1,sda3,sdb3,sdc3,sdd3,ext4", "",
       "sda,0\nsdb,2\n", "md1,linear,-1,1,null,null,null,null,ext4"},
      {"param and whole null kept",
       "md1,linear,null,null,sda3,sdb3,null,null,xfs", "b", std::nullopt,
       "md1,linear,null,null,sdb3,null,null,null,xfs"},
      {"empty fields skipped, fields after fs dropped",
       "md1,,linear,-1,0,sda3,,sdd3,null,null,ext4,extra", "ad", std::nullopt,
       "md1,linear,-1,0,sda3,sdd3,null,null,ext4"},
      {"stored name replaced by the slot name",
       "xmd1,linear,-1,0,sda3,null,null,null,ext4", "a", std::nullopt,
       "md1,linear,-1,0,sda3,null,null,null,ext4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(TableWith(c.record));
    MarkReady(c.ready_bays);
    WaitList(c.wait_list);
    CaptureOutput();
    // Repairs slot md1 in process; every case reports kDone.
    EXPECT_EQ(Repair_Linear(Runner(), "md1"), Outcome::kDone);
    EXPECT_EQ(CapturedOutput(), "");
    EXPECT_EQ(Read("/etc/raidtab2web"), TableWith(c.expected));
    EXPECT_EQ(Read("/tmp/raidtab2web"), TableWith(c.expected))
        << "the staging copy stays for the commit";
    // The only command is the one that replaces the live table with the staging copy.
    EXPECT_EQ(CommandLog(), std::vector<std::string>{kReplaceCommand});
  }
}

// How the wait list judges a disk that has no readiness marker.
TEST_F(RepairTest, WaitListReadiness) {
  // A disk without a marker is ready only when the first wait-list line naming it ends in a field
  // of exactly "1" after the line end is removed; "01", "1 " and a trailing comma all fail. A
  // member that names no disk is judged by the first line of the list.
  struct Case {
    const char* name;
    std::optional<std::string> wait_list;
    std::string member;
    bool ready;
  } cases[] = {
      {"no wait list", std::nullopt, "sdb3", false},
      {"last field exactly 1", "md1,x,/dev/sdb3,y,z,0,1\n", "sdb3", true},
      {"line ended by carriage return and line feed", "sdb,1\r\n", "sdb3",
       true},
      {"last field 01", "sdb,01\n", "sdb3", false},
      {"last field 1 followed by a blank", "sdb,1 \n", "sdb3", false},
      {"trailing comma leaves an empty last field", "sdb,1,\n", "sdb3", false},
      {"no line names the disk", "sda,1\nsdc,1\n", "sdb3", false},
      {"first line naming the disk says no", "sdb,0\nsdb,1\n", "sdb3", false},
      {"disk named after a carriage return, field before it decides",
       "md0,1\r,sdb,0\n", "sdb3", true},
      {"line without a comma says nothing", "1\rsdb\nsdb,1\n", "sdb3", false},
      {"member naming no disk: first line decides", "x,1\nsdb,0\n", "sdx3",
       true},
      {"member naming no disk: first line without comma", "1\nx,1\n", "sdx3",
       false},
      {"member naming no disk, no wait list", std::nullopt, "sdx3", false},
      {"line longer than 255 characters read in pieces",
       "sdb," + std::string(251, 'x') + ",1\n", "sdb3", false},
  };
  // Traces the long-line case: the first 255 characters, "sdb," plus 251 x, are read as a line
  // naming sdb whose last field is x's. That first naming line decides, so sdb3 stays unready even
  // though the text ends in ",1".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WaitList(c.wait_list);
    // A member judged not ready comes back as "null"; a ready one comes back unchanged.
    EXPECT_EQ(Checked(c.member), c.ready ? c.member : "null");
  }
}

// A member naming several disks is judged by the one latest in bay order.
TEST_F(RepairTest, MemberNamingSeveralDisksIsJudgedByTheLastInBayOrder) {
  // Only sdc is ready. "sdasdc" and "sdcsda" both name sda and sdc, and sdc comes later in bay
  // order, so it decides both. "sdcsdd" is judged by sdd, which has no marker and no wait list,
  // and becomes null.
  MarkReady("c");
  EXPECT_EQ(Checked("sdasdc"), "sdasdc");
  EXPECT_EQ(Checked("sdcsda"), "sdcsda");
  EXPECT_EQ(Checked("sdcsdd"), "null");
}

// Partitions keep their relative order, "none" and "null" both end up as trailing "null" entries,
// and an already full list is unchanged.
TEST_F(RepairTest, PackMembersMovesPartitionsToTheFrontInOrder) {
  Members members{"null", "sdd3", "none", "sdb2"};
  Pack_Members(members);
  EXPECT_EQ(members, (Members{"sdd3", "sdb2", "null", "null"}));
  members = {"sda3", "sdb3", "sdc3", "sdd3"};
  Pack_Members(members);
  EXPECT_EQ(members, (Members{"sda3", "sdb3", "sdc3", "sdd3"}));
}

// Only a linear record for the slot is repaired. A raid1 record, an empty slot, a table without
// md1, or no table at all each give kDone with no staging copy, no command and the live table as
// it was.
TEST_F(RepairTest, RecordsNotLinearOrMissingAreLeftAloneWithoutRewrite) {
  struct Case {
    const char* name;
    std::optional<std::string> table;
  } cases[] = {
      {"raid1 record", TableWith("md1,raid1,64,1,sda2,sdb2,null,null,ext4")},
      {"empty slot", TableWith("md1,null,null,null,null,null,null,null,null")},
      {"no record for the slot",
       "status,1\nmd0,linear,-1,0,sda3,sdb3,null,null,ext4\n"},
      {"no table", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    if (c.table) WriteTable(*c.table);
    CaptureOutput();
    EXPECT_EQ(Repair_Linear(Runner(), "md1"), Outcome::kDone);
    EXPECT_EQ(CapturedOutput(), "");
    // Read gives nullopt for a missing file, so the no-table case also checks that no table was
    // created.
    EXPECT_EQ(Read("/etc/raidtab2web"), c.table);
    EXPECT_FALSE(Exists("/tmp/raidtab2web"));
    EXPECT_TRUE(CommandLog().empty());
  }
}

class RepairRunTest : public RepairTest {
 protected:
  // Passes the slot as the first argument and operation "2".
  static std::vector<std::string> Args(const std::string& slot) {
    return {slot, "none", "2", "2", "64", "none", "ext4", "2"};
  }
  // volplan's own diagnostics in a run's standard error, unrooted; the
  // complaints of the shell commands are left out.
  static std::string Diagnostics(const RunResult& run) {
    // Keeps only the lines beginning "volplan: ", so cp and rm complaints from the commit do not
    // affect the comparison.
    std::string own;
    std::istringstream err(Unrooted(run.err));
    for (std::string line; std::getline(err, line);)
      if (line.rfind("volplan: ", 0) == 0) own += line + "\n";
    return own;
  }
};

// End to end, the repaired record reaches the live table and both flash copies, the run prints its
// "[volplan] - fixed /etc/raidtab." notice, and both /tmp/raidtab2web and /tmp/write_mtd are gone.
TEST_F(RepairRunTest, RepairedRecordIsCommittedToTableAndFlash) {
  WriteTable(TableWith("md1,linear,-1,0,sda3,sdb3,sdc3,null,ext4"));
  MarkReady("ac");
  RunResult run = Run("volplan", Args("md1"));
  const std::string expected =
      TableWith("md1,linear,-1,0,sda3,sdc3,null,null,ext4");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[volplan] - fixed /etc/raidtab.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(CommandLog(), With_Commit({kReplaceCommand}));
  EXPECT_EQ(Read("/etc/raidtab2web"), expected);
  EXPECT_EQ(Flash(0, "raidtab2web"), expected);
  EXPECT_EQ(Flash(1, "raidtab2web"), expected);
  EXPECT_FALSE(Exists("/tmp/raidtab2web"));
  EXPECT_FALSE(Exists("/tmp/write_mtd"));
}

// md0 is raid1, so nothing is repaired: the notice is still printed and the commit's commands
// still run, but with no staging copy written, neither flash copy gets a table.
TEST_F(RepairRunTest, NonLinearRecordIsNotRewrittenNorCopiedToFlash) {
  const std::string table =
      TableWith("md1,linear,-1,0,sda3,null,null,null,ext4");
  WriteTable(table);
  RunResult run = Run("volplan", Args("md0"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[volplan] - fixed /etc/raidtab.\n");
  EXPECT_EQ(Diagnostics(run), "");
  EXPECT_EQ(CommandLog(), kCommitCommands)
      << "no replacement copy before the commit";
  EXPECT_EQ(Read("/etc/raidtab2web"), table);
  EXPECT_EQ(Flash(0, "raidtab2web"), std::nullopt);
  EXPECT_EQ(Flash(1, "raidtab2web"), std::nullopt);
}

// Records outside the table format are left exactly as stored: rebuilding
// them would invent fields or cut texts. The run says so and fails.
TEST_F(RepairRunTest, RecordsOutsideTheFormatAreLeftUnchangedAndTheRunFails) {
  // Every field at its longest with one short member that becomes "null":
  // the stored line fits, the rebuilt one would not.
  const std::string level = "linear" + std::string(57, 'l');
  // Puts each field at its limit: level "linear" plus 57 makes 63, param and whole 7 each, members
  // of 63, 63 and 28 characters plus "x", and fs 11, 254 characters in all. With bays a to c
  // ready, "x" becomes "null", three characters more, and the rebuilt line of 257 no longer fits.
  const std::string longest_fit = "md1," + level + ",1234567,1234567," + "sda" +
                                  std::string(60, 'a') + ",sdb" +
                                  std::string(60, 'b') + ",sdc" +
                                  std::string(25, 'c') + ",x,fs345678901";
  // ASSERT stops the test here if the length arithmetic above does not hold.
  ASSERT_EQ(longest_fit.size(), 254u);
  // Each case breaks one limit: nine fields, level 63, param and whole 7, members 63, fs 11, or a
  // whole line longer than the table holds. The diagnostic names the field or the line.
  struct Case {
    const char* name;
    std::string record;
    std::string why;
  } cases[] = {
      {"fewer than nine fields", "md1,linear,-1,0,sda3,sdb3,ext4",
       "has fewer than nine fields"},
      {"level longer than 63",
       "md1,linear" + std::string(58, 'x') + ",-1,0,sda3,null,null,null,ext4",
       "has a field level longer than 63 characters"},
      {"param longer than 7", "md1,linear,12345678,0,sda3,null,null,null,ext4",
       "has a field param longer than 7 characters"},
      {"whole longer than 7", "md1,linear,-1,12345678,sda3,null,null,null,ext4",
       "has a field whole longer than 7 characters"},
      {"member longer than 63",
       "md1,linear,-1,0,sda3,null,null,sdd" + std::string(61, '3') + ",ext4",
       "has a field m4 longer than 63 characters"},
      {"fs longer than 11", "md1,linear,-1,0,sda3,null,null,null,ext4567890ab",
       "has a field fs longer than 11 characters"},
      {"line longer than the table holds",
       "md1,linear,-1,0,sda3,null,null,null,ext4," + std::string(230, 'x'),
       "is longer than the table holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    const std::string table = TableWith(c.record);
    WriteTable(table);
    // Marks all four bays ready, so only the record's format can stop the repair.
    MarkReady("abcd");
    RunResult run = Run("volplan", Args("md1"));
    EXPECT_EQ(run.status, 1);
    // A refused repair still prints the notice and runs the commit, yet ends with status 1 and the
    // table byte for byte as stored.
    EXPECT_EQ(run.out, "[volplan] - fixed /etc/raidtab.\n");
    EXPECT_EQ(Diagnostics(run),
              "volplan: linear record md1 in /etc/raidtab2web " + c.why +
                  "; record left unchanged\n");
    EXPECT_EQ(CommandLog(), kCommitCommands);
    EXPECT_EQ(Read("/etc/raidtab2web"), table);
  }

  // The rebuilt-too-long case has a message of its own, so it is checked apart from the loop.
  ResetSandbox();
  const std::string table = TableWith(longest_fit);
  WriteTable(table);
  MarkReady("abc");
  RunResult run = Run("volplan", Args("md1"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Diagnostics(run),
            "volplan: record for md1 does not fit the table format; table "
            "left unchanged\n");
  EXPECT_EQ(CommandLog(), kCommitCommands);
  EXPECT_EQ(Read("/etc/raidtab2web"), table);
}

}  // namespace
