// The second wait list and the membership tests behind it, against the
// live table.
#include "volplan/second_list.h"

#include <gtest/gtest.h>

#include "common/outcome.h"
#include "common/report.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"

namespace {

// Pairs the second wait list at /tmp/web_wait_format_2ndlist with the live table the membership
// checks read.
class SecondListTest : public Sandbox {
 protected:
  void Populate() override { Set_Program_Name("volplan"); }
  void List(const std::string& lines) {
    Write("/tmp/web_wait_format_2ndlist", lines);
  }
  // The "(none)" placeholder makes a missing table show in the comparison.
  std::string Table() { return Read("/etc/raidtab2web").value_or("(none)"); }
};

// Removing a partition closes the gap, keeps the order and pads to four members with null. A
// partition not listed, like sdx2, still repacks the record, and the other lines come through
// unchanged after one replace command.
TEST_F(SecondListTest, RemoveFromNonraidPacksTheRestToTheFront) {
  struct Case {
    const char* nonraid;
    const char* partition;
    const char* expected;
  } cases[] = {
      {"nonraid,sda2,sdb2,sdc2,sdd2", "sdd2", "nonraid,sda2,sdb2,sdc2,null"},
      {"nonraid,sda2,sdb2,sdc2,sdd2", "sdb2", "nonraid,sda2,sdc2,sdd2,null"},
      {"nonraid,sda2,sdc2", "sda2", "nonraid,sdc2,null,null,null"},
      {"nonraid,null,sdb2,null,sdd2", "sdx2", "nonraid,sdb2,sdd2,null,null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nonraid) + " without " + c.partition);
    ResetSandbox();
    WriteTable(std::string("status,2\n") + c.nonraid + "\nmd0,x\n");
    EXPECT_EQ(Remove_From_Nonraid(Runner(), c.partition), Outcome::kDone);
    EXPECT_EQ(Table(), std::string("status,2\n") + c.expected + "\nmd0,x\n");
    EXPECT_EQ(CommandLog(), std::vector<std::string>{kReplaceCommand});
  }
}

// The table is written once and the cases run in order against it, so each later case sees the
// earlier removals. Answer "0" means an array member holds the partition and "1" means none does;
// the nonraid removal happens either way.
TEST_F(SecondListTest, PartitionInUseTakesThePartitionOutOfNonraidFirst) {
  WriteTable("nonraid,sdb2,sdc2,null,null\n" +
             Slots("", "md1,raid1,64,1,sdb2,sdd2,null,null,ext4", "", ""));
  struct Case {
    const char* partition;
    const char* answer;
    const char* nonraid_after;
  } cases[] = {
      // In the nonraid record and an array: taken out all the same.
      {"sdb2", "0", "nonraid,sdc2,null,null,null"},
      {"sdc2", "1", "nonraid,null,null,null,null"},
      {"sdd2", "0", "nonraid,null,null,null,null"},
      {"sda3", "1", "nonraid,null,null,null,null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partition);
    std::string text = c.partition;
    EXPECT_EQ(Partition_In_Use(Runner(), text), Outcome::kDone);
    EXPECT_EQ(text, c.answer);
    EXPECT_EQ(Table(),
              std::string(c.nonraid_after) + "\n" +
                  Slots("", "md1,raid1,64,1,sdb2,sdd2,null,null,ext4", "", ""));
  }
}

// A disk gets its sdX2 partition unless sdX2 is a member of an array, in which case it gets sdX3.
// Only sdc2 is such a member here; sda3 being in md3 does not count, and neither the "none" md0
// nor the nonraid record counts as an array.
TEST_F(SecondListTest, PartitionSuffixOffersRemainderOnlyBesideAnArrayMember) {
  WriteTable("nonraid,sdb2,null,null,null\n" +
             Slots("md0,none,none,none,none,none,none,none,none", "", "",
                   "md3,raid1,64,0,sdc2,sda3,null,null,ext4"));
  struct Case {
    const char* disk;
    const char* expected;
  } cases[] = {
      {"sdc", "sdc3"},  // sdc2 is a member of md3 only
      {"sda", "sda2"},  // only its remainder partition is in an array
      {"sdb", "sdb2"},  // the nonraid record is no array
      {"sde", "sde2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    std::string text = c.disk;
    Partition_Suffix(text);
    EXPECT_EQ(text, c.expected);
  }
}

// Each listed disk goes into the first slot that is "null" or empty, even when a later slot
// already holds it, and a disk listed twice takes one slot. An array member is reported on
// standard output as "<partition> exist" and skipped in data mode. In remainder mode sdb, a member
// of md1 through sdb2, gets sdb3 instead.
TEST_F(SecondListTest, FillPlacesEachListedDiskInTheFirstQualifyingSlot) {
  struct Case {
    const char* name;
    std::string list;
    FillMode mode;
    Members slots;
    Members expected;
    std::string out;
  } cases[] = {
      {"first qualifying slot wins over a later one holding it",
       "/dev/sdc\n",
       FillMode::kData,
       {"sda2", "null", "sdc2", "null"},
       {"sda2", "sdc2", "sdc2", "null"},
       ""},
      {"a disk listed twice takes one slot",
       "/dev/sdd\n/dev/sdd\n/dev/sda\n",
       FillMode::kData,
       {"", "", "", ""},
       {"sdd2", "sda2", "", ""},
       ""},
      {"array member is reported and skipped",
       "/dev/sdb\n/dev/sda\n",
       FillMode::kData,
       {"", "", "", ""},
       {"sda2", "", "", ""},
       "sdb2 exist\n"},
      {"remainder beside an array member",
       "/dev/sdb\n/dev/sdd\n",
       FillMode::kRemainder,
       {"null", "null", "null", "null"},
       {"sdb3", "sdd2", "null", "null"},
       ""},
      {"no slot left drops the candidate",
       "x/sda\r\n\n/dev/sdc\n",
       FillMode::kData,
       {"sdd2", "sdb3", "sdc3", ""},
       {"sdd2", "sdb3", "sdc3", "sda2"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is rewritten for each case, and md1 holds sdb2 throughout.
    WriteTable("nonraid,null,null,null,null\n" +
               Slots("", "md1,raid1,64,1,sdb2,null,null,null,ext4", "", ""));
    List(c.list);
    Members slots = c.slots;
    CaptureOutput();
    // In the last case "x/sda\r\n" is taken as sda and the blank line is passed over, so sdc then
    // finds no slot left and is dropped.
    EXPECT_EQ(Fill_From_Second_List(Runner(), c.mode, slots), Outcome::kDone);
    EXPECT_EQ(CapturedOutput(), c.out);
    EXPECT_EQ(slots, c.expected);
  }
}

// Each line that names none of sda to sdd, such as a bare "sdb", "/dev/sde", "/dev/sda1" or
// "/dev/", gets a note on standard error and is skipped. That leaves sdc as the only disk placed,
// and the table itself is not touched.
TEST_F(SecondListTest, FillSkipsLinesThatNameNoDiskWithANote) {
  WriteTable("nonraid\n" + Slots("", "", "", ""));
  List("sdb\n/dev/sde\n/dev/sda1\n/dev/\n/dev/sdc\n");
  Members slots = {"null", "null", "null", "null"};
  CaptureOutput();
  EXPECT_EQ(Fill_From_Second_List(Runner(), FillMode::kData, slots),
            Outcome::kDone);
  CapturedOutput();
  std::string err = Unrooted(CapturedErrors());
  EXPECT_EQ(slots, (Members{"sdc2", "null", "null", "null"}));
  const char* note =
      "\" of /tmp/web_wait_format_2ndlist: it names no disk sda, sdb, sdc or "
      "sdd\n";
  EXPECT_EQ(err, std::string("volplan: skipping line \"sdb") + note +
                     "volplan: skipping line \"/dev/sde" + note +
                     "volplan: skipping line \"/dev/sda1" + note +
                     "volplan: skipping line \"/dev/" + note);
  EXPECT_EQ(Table(), "nonraid\n" + Slots("", "", "", ""));
}

// A missing second list is reported on standard output, and the slots, including "" and "x", stay
// as given.
TEST_F(SecondListTest, FillWithoutSecondListKeepsTheSlots) {
  WriteTable("nonraid\n" + Slots("", "", "", ""));
  Members slots = {"sda2", "", "null", "x"};
  CaptureOutput();
  EXPECT_EQ(Fill_From_Second_List(Runner(), FillMode::kRemainder, slots),
            Outcome::kDone);
  EXPECT_EQ(Unrooted(CapturedOutput()),
            "/tmp/web_wait_format_2ndlist: No such file or directory\n");
  EXPECT_EQ(slots, (Members{"sda2", "", "null", "x"}));
}

}  // namespace
