// diskledger end to end: command line, explicit mode, wait-list mode and
// the exit status, through the sandboxed executable.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"

namespace {

using Commands = std::vector<std::string>;

// Each appended result line costs these two commands, in this order: the temporary list is copied
// over the published list, and only then removed.
const Commands kAppend = {
    "cp /tmp/web_diskledger_temp /tmp/web_diskledger",
    "rm /tmp/web_diskledger_temp",
};
// Every run that reaches publishing ends with these. The ordered temporary list is first copied to
// the result log and then moved over the published list, which is why ExpectPublished finds both
// files equal and no temporary list left.
const Commands kPublish = {
    "cp /tmp/web_diskledger_temp /tmp/format_disk_result_list.log",
    "mv /tmp/web_diskledger_temp /tmp/web_diskledger",
};

// The commands of a run that appended `appended` result lines.
Commands RunCommands(int appended) {
  // For example, RunCommands(2) gives cp, rm, cp, rm, then the log copy and the mv: six commands.
  // RunCommands(0) gives only kPublish, as when the bay is already recorded.
  Commands commands;
  for (int i = 0; i < appended; ++i)
    commands.insert(commands.end(), kAppend.begin(), kAppend.end());
  commands.insert(commands.end(), kPublish.begin(), kPublish.end());
  return commands;
}

// Two arrays, each with its linear companion: md0 over sda2 and sdb2 with
// md1, md2 over sdc2 and sdd2 with md3.

const char kMapping[] =
    "sda2 md0\n"
    "sdb2 md1\n"
    "sdc2 md2\n"
    "sdd2 md3\n";

// How a refused command line ends.
const std::string kUsage =
    "diskledger: usage: diskledger target second-field third-field\n" +
    Help_Hint("diskledger");

// Lines of standard error that diskledger wrote itself, without the
// complaints of the shell commands.
std::string Own(const std::string& err) {
  // The prefix test rfind(..., 0) == 0 keeps only lines that begin with the program's name, so
  // complaints from cp or rm drop out. Each kept line gets its line end back, and a last line that
  // had none gains one.
  std::istringstream lines(err);
  std::string own;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("diskledger: ", 0) == 0) own += line + "\n";
  return own;
}

class DiskledgerCliTest : public Sandbox {
 protected:
  // Standard output and error pass through Unrooted before any comparison, and the expected texts
  // below name files by their /tmp and /etc paths.
  RunResult Ledger(const std::vector<std::string>& args) {
    RunResult run = Run("diskledger", args);
    run.out = Unrooted(run.out);
    run.err = Unrooted(run.err);
    return run;
  }
  // The published list, and the result log that must equal it.
  void ExpectPublished(const std::string& list) {
    EXPECT_EQ(Read("/tmp/web_diskledger"), list);
    EXPECT_EQ(Read("/tmp/format_disk_result_list.log"), list);
    EXPECT_FALSE(Exists("/tmp/web_diskledger_temp"));
  }
};

// A refused command line ends with status 2 before any file is read or written. The unsorted list
// stays as it was, no result log appears and the command log stays empty.
TEST_F(DiskledgerCliTest, BadCommandLinesTouchNothing) {
  // 64 characters, one more than the 63 the diagnostics allow for arguments 1 and 3.
  const std::string too_long(64, 'x');
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each case expects exactly one diagnostic before the usage text, even where a later argument
  // also breaks a rule. The empty target is reported, not the comma in argument 3. Fewer than
  // three arguments get the usage text alone.
  const Case cases[] = {
      {{}, kUsage},
      {{"none"}, kUsage},
      {{"none", "x"}, kUsage},
      {{too_long, "x", "y"},
       "diskledger: argument 1 " + Quoted(too_long) +
           " is longer than 63 characters\n" + kUsage},
      {{"sda2", "x", too_long},
       "diskledger: argument 3 " + Quoted(too_long) +
           " is longer than 63 characters\n" + kUsage},
      {{"sda2", "ok\nHD_c2", "ext4"},
       std::string("diskledger: argument 2 holds a line end\n") + kUsage},
      {{"", "ok", "HD_b2,FAIL,old"},
       std::string("diskledger: argument 1 is empty\n") + kUsage},
      {{"none", "x", "ext4\r"},
       std::string("diskledger: argument 3 holds a line end\n") + kUsage},
      // A comma would add a field to the line written; a target that maps
      // to no bay is written as it is.
      {{",dev/sdb2", "ok", "ext4"},
       "diskledger: argument 1 \",dev/sdb2\" holds a comma, which would add "
       "a field to the result line\n" +
           kUsage},
      {{"sda", "ok,bad", "ext4"},
       "diskledger: argument 2 \"ok,bad\" holds a comma, which would add a "
       "field to the result line\n" +
           kUsage},
      {{"none", "x", "ext4,"},
       "diskledger: argument 3 \"ext4,\" holds a comma, which would add a "
       "field to the result line\n" +
           kUsage},
  };
  // The list is out of bay order on purpose. Any run that reached the sort would reorder it, so an
  // unchanged list shows that no sort ran.
  const char kUnsorted[] = "HD_c2,ok,ext4\nHD_a2,ok,ext4\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 0 ? c.args[0] : "(none)");
    ResetSandbox();
    WriteTable(kTwoPairTable);
    Write("/tmp/dsk_mapping", kMapping);
    // A table, a mapping and a selected wait-list entry are present, so a run that got past the
    // command line would have something to record.
    Write("/tmp/web_wait_format_list", "md1,linear,/dev/sdb3,ok,-1,1,1\n");
    Write("/tmp/web_diskledger", kUnsorted);
    RunResult run = Ledger(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Read("/tmp/web_diskledger"), kUnsorted);
    EXPECT_FALSE(Exists("/tmp/format_disk_result_list.log"));
    EXPECT_EQ(CommandLog(), Commands{});
  }
}

// A target of 54 filler characters followed by /dev/sdb2 is still recorded under HD_b2. A fourth
// argument is accepted and has no effect on the line written.
TEST_F(DiskledgerCliTest, LongestArgumentsAreAccepted) {
  Write("/tmp/dsk_mapping", kMapping);
  const std::string target = std::string(54, 'x') + "/dev/sdb2";
  const std::string field(63, 'f');
  ASSERT_EQ(target.size(), 63u);
  RunResult run = Ledger({target, field, field, "ignored"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Own(run.err), "");
  ExpectPublished("HD_b2," + field + "," + field + "\n");
}

TEST_F(DiskledgerCliTest, ExplicitModeRecordsTheTargetAndSorts) {
  struct Case {
    const char* what;
    const char* target;
    bool mapping;
    const char* before;  // nullptr: no list yet
    const char* published;
    const char* out;
    int appended;
  };
  // In the last two cases a line is appended, yet the published list does not change. The sort
  // keeps only lines under HD_ bay labels, so the unmapped line is dropped. In the third case
  // nothing is appended and the list is only reordered.
  const Case cases[] = {
      {"device path mapped to its bay", "/dev/sdb2", true, "HD_c2,old,ext4\n",
       "HD_b2,ok,ext4\nHD_c2,old,ext4\n", "", 1},
      {"array name mapped to its bay, first result", "md3", true, nullptr,
       "HD_d2,ok,ext4\n", "", 1},
      {"bay already recorded: nothing added, still sorted", "sdb2", true,
       "HD_c2,old,ext4\nHD_b2,old,ext4\n", "HD_b2,old,ext4\nHD_c2,old,ext4\n",
       "", 0},
      {"None is an ordinary, unmapped name", "None", true, "HD_a2,old,ext4\n",
       "HD_a2,old,ext4\n", "", 1},
      {"no mapping file: recorded unmapped, dropped by the sort", "/dev/sda2",
       false, "HD_b2,old,ext4\n", "HD_b2,old,ext4\n",
       "/tmp/dsk_mapping :No such file or directory\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSandbox();
    if (c.mapping) Write("/tmp/dsk_mapping", kMapping);
    if (c.before != nullptr) Write("/tmp/web_diskledger", c.before);
    RunResult run = Ledger({c.target, "ok", "ext4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    // The missing mapping file is reported on standard output, through c.out, not as a diagnostic
    // of the program's own.
    EXPECT_EQ(Own(run.err), "");
    ExpectPublished(c.published);
    EXPECT_EQ(CommandLog(), RunCommands(c.appended));
  }
}

TEST_F(DiskledgerCliTest, TypicalSequenceRecordsTheArrayAndItsPartner) {
  // In wait-list mode the second argument is never written (each entry's
  // token 3 takes its place), so a comma in it is no reason to refuse.
  for (const char* second : {"unused", "un,used"}) {
    SCOPED_TRACE(second);
    ResetSandbox();
    // The layout table of configuration 2 over two disks, and the mapping
    // that puts md0 in bay a and its linear companion md1 in bay b.
    WriteTable(kTypicalTable);
    // Token 3 ("ok") becomes the second field. Token 5, "0", asks for the linear partner as well,
    // so md0 in bay a and md1 in bay b give two lines.
    Write("/tmp/web_wait_format_list", "md0,raid1,/dev/sda2,ok,64,0,1\n");
    Write("/tmp/dsk_mapping", "sda md0\nsdb md1\n");
    RunResult run = Ledger({"none", second, "ext4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Own(run.err), "");
    EXPECT_NE(run.err, "") << "the first line's copy and remove complain";
    ExpectPublished("HD_a2,ok,ext4\nHD_b2,ok,ext4\n");
    EXPECT_EQ(CommandLog(), RunCommands(2));
  }
}

TEST_F(DiskledgerCliTest, WaitListModeRecordsSelectedEntries) {
  struct Case {
    const char* what;
    const char* wait_list;  // nullptr: no wait list
    const char* mapping;    // nullptr: no mapping file
    bool table;
    const char* published;
    const char* out;
    int appended;
  };
  const Case cases[] = {
      {"whole flag 00 asks for no partner", "md2,raid1,/dev/sdc2,ok,64,00,1\n",
       kMapping, true, "HD_c2,ok,ext4\n", "", 1},
      {"partner of the second array", "md2,raid1,/dev/sdd2,ok,64,0,1\n",
       kMapping, true, "HD_c2,ok,ext4\nHD_d2,ok,ext4\n", "", 2},
      {"selection flag read as a number",
       "md0,raid1,/dev/sda2,a,64,1,0\n"
       "md1,linear,/dev/sda3,b,-1,1,2\n"
       "md2,raid1,/dev/sdc2,c,64,1\n"
       "md3,linear,/dev/sdc3,d,-1,1,01\n"
       ",md0,,raid1,/dev/sda2,e,64,1,1x\r\n",
       kMapping, true, "HD_a2,e,ext4\nHD_d2,d,ext4\n", "", 2},
      {"only lines mentioning raid or linear",
       "md1,normal,/dev/sdb2,x,64,1,1\n"
       "md2,xlinearx,/dev/sdc2,y,64,1,1\n",
       kMapping, true, "HD_c2,y,ext4\n", "", 1},
      {"two entries for one bay: the first is kept",
       "md0,raid1,/dev/sda2,first,64,1,1\n"
       "md0,raid1,/dev/sda2,second,64,1,1\n",
       kMapping, true, "HD_a2,first,ext4\n", "", 1},
      {"partner mapped to no bay", "md0,raid1,/dev/sda2,ok,64,0,1\n",
       "sda2 md0\n", true, "HD_a2,ok,ext4\n", "", 1},
      {"no partner found, though a mapping line holds null",
       "md0,raid1,/dev/sde2,ok,64,0,1\n", "md0\nnull\n", true,
       "HD_a2,ok,ext4\n", "", 1},
      {"no layout table", "md0,raid1,/dev/sda2,ok,64,0,1\n", kMapping, false,
       "HD_a2,ok,ext4\n", "/etc/raidtab2web:No such file or directory\n", 1},
      {"no mapping file: nothing published", "md0,raid1,/dev/sda2,ok,64,0,1\n",
       nullptr, true, "",
       "/tmp/dsk_mapping :No such file or directory\n"
       "/tmp/dsk_mapping :No such file or directory\n",
       1},
      {"no wait list and no list: the sort says so four times", nullptr,
       kMapping, true, "",
       "/tmp/web_diskledger: No such file or directory\n"
       "/tmp/web_diskledger: No such file or directory\n"
       "/tmp/web_diskledger: No such file or directory\n"
       "/tmp/web_diskledger: No such file or directory\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSandbox();
    if (c.table) WriteTable(kTwoPairTable);
    if (c.mapping != nullptr) Write("/tmp/dsk_mapping", c.mapping);
    if (c.wait_list != nullptr) Write("/tmp/web_wait_format_list", c.wait_list);
    // The exact target "none" selects wait-list mode; "None" was an ordinary target above.
    RunResult run = Ledger({"none", "unused", "ext4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(Own(run.err), "");
    ExpectPublished(c.published);
    EXPECT_EQ(CommandLog(), RunCommands(c.appended));
  }
}

// With nothing to append, the run only sorts. md0,y lacks a bay label and is dropped, HD_b2 moves
// before HD_d2, and the only commands are the two publishing ones.
TEST_F(DiskledgerCliTest, NoWaitListStillSortsAnExistingList) {
  Write("/tmp/web_diskledger", "HD_d2,x,ext4\nmd0,y,ext4\nHD_b2,z,ext4\n");
  RunResult run = Ledger({"none", "unused", "ext4"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ExpectPublished("HD_b2,z,ext4\nHD_d2,x,ext4\n");
  EXPECT_EQ(CommandLog(), kPublish);
}

TEST_F(DiskledgerCliTest, EntriesWithOverlongTokensAreSkippedWithANote) {
  WriteTable(kTwoPairTable);
  Write("/tmp/dsk_mapping", kMapping);
  // The limits are 63 characters for tokens 0 and 3 and 31 for tokens 2 and 5. Each bad entry is
  // one character over, and fits_path is exactly 31.
  const std::string long_name = "md2" + std::string(61, 'r');    // 64
  const std::string long_path = "/dev/" + std::string(27, 'x');  // 32
  const std::string fits_path = "/dev/" + std::string(21, 'x') + "/sda2";
  const std::string long_field(64, 'f');
  const std::string long_flag(32, '0');
  ASSERT_EQ(fits_path.size(), 31u);
  const std::string bad[] = {
      long_name + ",raid1,/dev/sdc2,ok,64,1,1",
      "md2,raid1," + long_path + ",ok,64,1,1",
      "md2,raid1,/dev/sdc2," + long_field + ",64,1,1",
      "md2,raid1,/dev/sdc2,ok,64," + long_flag + ",1",
  };
  Write("/tmp/web_wait_format_list",
        bad[0] + "\n" + bad[1] + "\n" + bad[2] + "\n" + bad[3] + "\n" +
            // not selected: skipped without a note
            "md2,raid1,/dev/sdc2," + long_field + ",64,1,0\n" + "md0,raid1," +
            fits_path + ",ok,64,0,1\n");
  // Every bad entry is selected and draws a note. The unselected entry with an over-long token 3
  // draws none, and the last entry still records md0 and its partner.
  RunResult run = Ledger({"none", "unused", "ext4"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Own(run.err),
            "diskledger: wait-list entry " + Quoted(bad[0]) +
                " skipped: token 0 is longer than 63 characters\n"
                "diskledger: wait-list entry " +
                Quoted(bad[1]) +
                " skipped: token 2 is longer than 31 characters\n"
                "diskledger: wait-list entry " +
                Quoted(bad[2]) +
                " skipped: token 3 is longer than 63 characters\n"
                "diskledger: wait-list entry " +
                Quoted(bad[3]) +
                " skipped: token 5 is longer than 31 characters\n");
  ExpectPublished("HD_a2,ok,ext4\nHD_b2,ok,ext4\n");
  EXPECT_EQ(CommandLog(), RunCommands(2));
}

TEST_F(DiskledgerCliTest, FailedPublishingOrWritingEndsWithStatusOne) {
  Write("/tmp/dsk_mapping", kMapping);
  Write("/tmp/web_diskledger", "HD_c2,old,ext4\n");
  MakeCommandFail("mv");
  // With mv failing, the append's cp has already reached the list. The new line therefore stays at
  // its end in arrival order, and the publish step reports the failure with status 1.
  RunResult run = Ledger({"/dev/sda2", "ok", "ext4"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Own(run.err),
            "diskledger: cannot move /tmp/web_diskledger_temp to "
            "/tmp/web_diskledger; /tmp/web_diskledger left as it was\n");
  EXPECT_EQ(Read("/tmp/web_diskledger"), "HD_c2,old,ext4\nHD_a2,ok,ext4\n")
      << "appended, not reordered";
  EXPECT_EQ(CommandLog(), RunCommands(1));

  ResetSandbox();
  Write("/tmp/dsk_mapping", kMapping);
  Write("/tmp/web_diskledger", "HD_c2,old,ext4\n");
  // A directory at the temporary path makes the append and the ordering each fail to create it.
  // Each failure is reported separately, the list keeps its one line, and only an rm of that path
  // is logged.
  MakeDir("/tmp/web_diskledger_temp");
  run = Ledger({"/dev/sda2", "ok", "ext4"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Own(run.err),
            "diskledger: cannot create /tmp/web_diskledger_temp: Is a "
            "directory; /tmp/web_diskledger left unchanged; result line for "
            "\"HD_a2\" not recorded\n"
            "diskledger: cannot create /tmp/web_diskledger_temp: Is a "
            "directory; /tmp/web_diskledger left unchanged; "
            "/tmp/format_disk_result_list.log left unchanged\n");
  EXPECT_EQ(Read("/tmp/web_diskledger"), "HD_c2,old,ext4\n");
  EXPECT_EQ(CommandLog(), Commands{"rm /tmp/web_diskledger_temp"});
}

}  // namespace
