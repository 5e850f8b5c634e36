// The partner linear array lookup, with both ways of reducing a device path.
#include "partner/partner.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"

namespace {

// Starts the answer as "untouched" so a case shows whether rebuild_linear_md wrote it at all; the
// reduction defaults to kToDisk.
std::string Partner(std::string_view array_name, std::string_view path,
                    PathReduction reduction = PathReduction::kToDisk) {
  std::string partner = "untouched";
  rebuild_linear_md(array_name, path, partner, reduction);
  return partner;
}

using PartnerTest = Sandbox;

// The text after the last / is kept, or the whole text if there is no /. If it holds a 2 or 3
// anywhere, kToDisk drops its last character, so /dev/sda2 gives sda and md2x gives md2.
// kToPartition drops that character only from a path without /, so /dev/sda2 gives sda2 but a bare
// sda2 gives sda.
TEST_F(PartnerTest, DevicePathsReduceToDiskOrPartition) {
  // Each linear line's first field is the text it stands for, and no line
  // contains a later line's text, so the partner found is the disk text
  // the path was reduced to ("empty" for the empty text, which every line
  // contains).
  WriteTable(
      "empty,linear\n"
      "sda,linear,sda\n"
      "sdb,linear,sdb\n"
      "sdc,linear,sdc\n"
      "sdd1,linear,sdd1\n"
      "sda2,linear,sda2\n"
      "sdb3,linear,sdb3\n"
      "md2,linear,md2\n");
  struct Case {
    const char* path;
    const char* to_disk;
    const char* to_partition;
  };
  const Case cases[] = {
      {"/dev/sda2", "sda", "sda2"},
      {"/dev/sdb3", "sdb", "sdb3"},
      {"dev/md/sda2", "sda", "sda2"},
      {"sda2", "sda", "sda"},  // no "/": reduced alike
      {"sdc3", "sdc", "sdc"},
      {"sda", "sda", "sda"},  // no digit 2 or 3: nothing removed
      {"/dev/sdb", "sdb", "sdb"},
      {"/dev/sdd1", "sdd1", "sdd1"},
      {"md2x", "md2", "md2"},  // a 2 anywhere drops the last character
      {"2", "empty", "empty"},
      {"/dev/", "empty", "empty"},
      {"", "empty", "empty"},
      {"/dev/sde2", "null", "null"},  // lies on no line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // md9 appears on no line, so no line is passed over for holding the array name.
    EXPECT_EQ(Partner("md9", c.path, PathReduction::kToDisk), c.to_disk);
    EXPECT_EQ(Partner("md9", c.path, PathReduction::kToPartition),
              c.to_partition);
  }
}

// A partner is the first linear line, from the top, that holds the reduced text and does not hold
// the array name anywhere, even inside a field such as md0fs. So md1 with /dev/sda3 finds null,
// and with kTwoLinear sdb appears first on md3's line.
TEST_F(PartnerTest, LookupsFindTheFirstOtherLinearLineOnTheDisk) {
  struct Case {
    const char* what;
    std::string table;
    const char* array_name;
    const char* path;
    PathReduction reduction;
    const char* partner;
  };
  const char kTwoLinear[] =
      "md0,raid1,64,0,sda2,sdb2,null,null,ext4\n"
      "md2,linear,-1,0,sdc3,sdd3,null,null,ext4\n"
      "md3,linear,-1,0,sdb3,sdc3,null,null,ext4\n"
      "md1,linear,-1,0,sda3,sdb3,null,null,ext4\n";
  // kToPartition keeps sdb2 from /dev/sdb2, which no linear line of kTypicalTable holds, but a
  // bare sdb2 is cut to sdb and finds md1.
  const Case cases[] = {
      {"array's companion", kTypicalTable, "md0", "/dev/sda2",
       PathReduction::kToDisk, "md1"},
      {"second disk too", kTypicalTable, "md0", "/dev/sdb2",
       PathReduction::kToDisk, "md1"},
      {"own linear line is passed over", kTypicalTable, "md1", "/dev/sda3",
       PathReduction::kToDisk, "null"},
      {"reduced to the partition", kTypicalTable, "md0", "/dev/sdb2",
       PathReduction::kToPartition, "null"},
      {"reduced to the partition, a bare name", kTypicalTable, "md0", "sdb2",
       PathReduction::kToPartition, "md1"},
      {"nearer the top wins", kTwoLinear, "md0", "/dev/sdb2",
       PathReduction::kToDisk, "md3"},
      {"nearer the top wins, other disk", kTwoLinear, "md0", "sdc2",
       PathReduction::kToDisk, "md2"},
      {"linear line over data partitions qualifies",
       "md0,raid1,64,0,sda2,sdb2,null,null,ext4\n"
       "md2,linear,-1,0,sda2,null,null,null,ext4\n",
       "md0", "/dev/sda2", PathReduction::kToDisk, "md2"},
      {"array name excluded anywhere in the line",
       "md2,linear,-1,0,sda3,null,null,null,md0fs\n"
       "md1,linear,-1,0,sda3,null,null,null,ext4\n",
       "md0", "/dev/sda2", PathReduction::kToDisk, "md1"},
      {"line ends are cut before the test", "md1,linear,-1,0,sda3\r\n", "md0",
       "/dev/sda2", PathReduction::kToDisk, "md1"},
      {"empty fields before the record name are skipped", ",,md3,linear,sdc3\n",
       "md0", "sdc2", PathReduction::kToDisk, "md3"},
      {"no linear line", "md0,raid1,64,1,sda2,sdb2,null,null,ext4\n", "md0",
       "/dev/sda2", PathReduction::kToDisk, "null"},
      {"long line read in pieces: linear and disk in different pieces",
       "md3,linear,-1,0,"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       ",sdc3\n",
       "md0", "sdc2", PathReduction::kToDisk, "null"},
  };
  // The long line is read in pieces, and linear and sdc fall into different pieces, so the line is
  // not matched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTable(c.table);
    EXPECT_EQ(Partner(c.array_name, c.path, c.reduction), c.partner);
  }
}

// The whole matching line, without its line end, replaces the path in the same buffer; a disk on
// no linear line gives null.
TEST_F(PartnerTest, GetRaidtab2webAnswersTheWholeLine) {
  WriteTable(kTypicalTable);
  std::string text = "/dev/sda2";
  Get_RAIDTAB2WEB("md0", text, PathReduction::kToDisk);
  EXPECT_EQ(text, "md1,linear,-1,0,sda3,sdb3,null,null,ext4");
  text = "/dev/sdc2";
  Get_RAIDTAB2WEB("md0", text, PathReduction::kToDisk);
  EXPECT_EQ(text, "null");
}

// Each function prints the missing table's message itself and answers null. Output capture
// restarts before each call, so each message is checked on its own.
TEST_F(PartnerTest, MissingTableSaysSoAndFindsNoPartner) {
  for (PathReduction reduction :
       {PathReduction::kToDisk, PathReduction::kToPartition}) {
    SCOPED_TRACE(static_cast<int>(reduction));
    CaptureOutput();
    std::string partner = Partner("md0", "/dev/sda2", reduction);
    EXPECT_EQ(Unrooted(CapturedOutput()),
              "/etc/raidtab2web:No such file or directory\n");
    EXPECT_EQ(partner, "null");
    std::string text = "sda2";
    CaptureOutput();
    Get_RAIDTAB2WEB("md0", text, reduction);
    EXPECT_EQ(Unrooted(CapturedOutput()),
              "/etc/raidtab2web:No such file or directory\n");
    EXPECT_EQ(text, "null");
  }
}

}  // namespace
