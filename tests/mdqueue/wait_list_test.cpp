// mdqueue's "all" run: selected wait-list entries and their partner linear
// arrays are queued in the creation list, end to end through the sandboxed
// program, with the layout table, sync markers and shell commands.
#include "mdqueue/wait_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"

namespace {

// md0 over the data partitions of sda and sdb with its linear companion
// md1 over their remainder partitions; md2 over sdc and sdd with md3.

// One update of the creation list.
const std::vector<std::string> kPublish = {
    "cp /tmp/create_raid_tmp /tmp/create_raid",
    "cp /tmp/create_raid_tmp /tmp/create_raid.bak",
    "rm /tmp/create_raid_tmp",
};

// Printed once per run while /tmp/create_raid does not exist yet, by the first queueing. Later
// additions in the same run find the list that the first publication wrote.
const char kNoList[] = "/tmp/create_raid : No such file or directory\n";

// The expected command log for `count` publications, each being the three commands of kPublish in
// order. Updates(2), for example, is six commands: one publication per array added to the list.
std::vector<std::string> Updates(int count) {
  std::vector<std::string> log;
  for (int i = 0; i < count; ++i)
    log.insert(log.end(), kPublish.begin(), kPublish.end());
  return log;
}

// Tests that loop over cases call ResetSandbox at the start of each case, so no list, marker or
// command log from one case is seen by the next.
class MdqueueWaitListTest : public Sandbox {
 protected:
  // Writes the wait list, runs mdqueue with "all" and passes both outputs through Unrooted, since
  // the expectations name files by plain paths such as /tmp/create_raid.
  RunResult RunAll(const std::string& wait_list) {
    Write("/tmp/web_wait_format_list", wait_list);
    RunResult run = Run("mdqueue", {"all"});
    run.out = Unrooted(run.out);
    run.err = Unrooted(run.err);
    return run;
  }
  // The list and its backup hold `list`; no staging copy is left.
  void ExpectPublished(const std::string& list) {
    EXPECT_EQ(Read("/tmp/create_raid"), list);
    EXPECT_EQ(Read("/tmp/create_raid.bak"), list);
    EXPECT_FALSE(Exists("/tmp/create_raid_tmp"));
  }
};

// kTwoPairTable pairs md0 with md1, so the selected entry on /dev/sda2 queues both. The list has
// one slot per array, md0 to md3 in order, with null for an array not queued. Each array added
// costs one publication, hence Updates(2).
TEST_F(MdqueueWaitListTest, QueuesSelectedArrayAndItsPartner) {
  WriteTable(kTwoPairTable);
  RunResult run = RunAll("md0,raid1,/dev/sda2,ok,64,0,1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("[mdqueue] - md_dev:sda2\n") + kNoList);
  EXPECT_EQ(run.err, "");
  ExpectPublished("/dev/md0\n/dev/md1\nnull\nnull\n");
  EXPECT_EQ(CommandLog(), Updates(2));
}

// The flag must be exactly the text 1. Line ends are cut before the test and empty fields are not
// tokens, but a leading zero, a trailing blank or no flag leaves the entry unselected.
TEST_F(MdqueueWaitListTest, OnlyAnExactSelectionFlagOfOneSelects) {
  struct Case {
    const char* name;
    const char* entry;
    bool selected;
  } cases[] = {
      {"flag 1 before CR LF", "md2,raid1,/dev/sdc2,ok,64,0,1\r\n", true},
      {"flag 1 after empty fields", ",md2,,raid1,/dev/sdc2,,ok,64,0,,1\n",
       true},
      {"flag 0", "md2,raid1,/dev/sdc2,ok,64,0,0\n", false},
      {"flag 01", "md2,raid1,/dev/sdc2,ok,64,0,01\n", false},
      {"flag 1 and a blank", "md2,raid1,/dev/sdc2,ok,64,0,1 \n", false},
      {"no flag", "md2,raid1,/dev/sdc2,ok,64,0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(kTwoPairTable);
    RunResult run = RunAll(c.entry);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    if (c.selected) {
      EXPECT_EQ(run.out, std::string("[mdqueue] - md_dev:sdc2\n") + kNoList);
      ExpectPublished("null\nnull\n/dev/md2\n/dev/md3\n");
      EXPECT_EQ(CommandLog(), Updates(2));
    } else {
      EXPECT_EQ(run.out, "[mdqueue] - md_dev:sdc2\n")
          << "the device is reported before the selection test";
      // An unselected entry leads to no list, no backup and no command at all.
      EXPECT_FALSE(Exists("/tmp/create_raid"));
      EXPECT_FALSE(Exists("/tmp/create_raid.bak"));
      EXPECT_TRUE(CommandLog().empty());
    }
  }
}

// A file /tmp/pls_sync_N keeps array mdN out. With /tmp/pls_sync_0, md0's slot stays null while
// md1 is still added, so only one publication is logged.
TEST_F(MdqueueWaitListTest, SyncMarkerKeepsAnArrayOutOfTheList) {
  struct Case {
    const char* name;
    const char* marker;
    const char* list;
  } cases[] = {
      // The partner is looked up even though the entry's own array waits.
      {"own array syncing", "/tmp/pls_sync_0", "null\n/dev/md1\nnull\nnull\n"},
      {"partner syncing", "/tmp/pls_sync_1", "/dev/md0\nnull\nnull\nnull\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(kTwoPairTable);
    // The marker is empty; its existence alone blocks the array.
    Write(c.marker, "");
    RunResult run = RunAll("md0,raid1,/dev/sda2,ok,64,0,1\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("[mdqueue] - md_dev:sda2\n") + kNoList);
    ExpectPublished(c.list);
    EXPECT_EQ(CommandLog(), Updates(1)) << "no commands for a syncing array";
  }
}

// pls_sync_3 blocks md3 both as an entry's own array and as md2's partner, so only md2 reaches its
// slot. The list exists before the run, so kNoList is not printed.
TEST_F(MdqueueWaitListTest, SyncMarkerBlocksTheArrayWhereverItIsNamed) {
  WriteTable(kTwoPairTable);
  Write("/tmp/pls_sync_3", "");
  Write("/tmp/create_raid", "null\nnull\nnull\nnull\n");
  RunResult run = RunAll(
      "md3,linear,/dev/sdc3,ok,-1,0,1\n"
      "md2,raid1,/dev/sdd2,ok,64,0,1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "[mdqueue] - md_dev:sdc3\n"
            "[mdqueue] - md_dev:sdd2\n");
  ExpectPublished("null\nnull\n/dev/md2\nnull\n");
  EXPECT_EQ(CommandLog(), Updates(1));
}

// md0 already fills slot 0 and is never added again. md1, which is the partner of the md0 entries
// and also has an entry of its own, is added once, so one publication is logged.
TEST_F(MdqueueWaitListTest, ListedArraysAreLeftAloneAndOthersAdded) {
  WriteTable(kTwoPairTable);
  // Another program's line after the four slots is kept as it is.
  Write("/tmp/create_raid", "/dev/md0\nnull\nnull\nnull\nextra\n");
  // The stale backup is replaced by the publication's second copy.
  Write("/tmp/create_raid.bak", "stale\n");
  RunResult run = RunAll(
      "md0,raid1,/dev/sda2,ok,64,0,1\n"
      "md0,raid1,/dev/sdb2,ok,64,0,1\n"
      "md1,linear,/dev/sda3,ok,-1,0,1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "[mdqueue] - md_dev:sda2\n"
            "[mdqueue] - md_dev:sdb2\n"
            "[mdqueue] - md_dev:sda3\n");
  EXPECT_EQ(run.err, "");
  ExpectPublished("/dev/md0\n/dev/md1\nnull\nnull\nextra\n");
  EXPECT_EQ(CommandLog(), Updates(1)) << "md1 is added once, md0 never";
}

// The list has no third line for md2's slot, so md2 is not added and no line is appended. The list
// is still published once, unchanged.
TEST_F(MdqueueWaitListTest, ListTooShortForTheSlotGainsNothing) {
  WriteTable(kTwoPairTable);
  Write("/tmp/create_raid", "null\nnull\n");
  RunResult run = RunAll("md2,raid1,sdc2,ok,64,0,1\n");
  EXPECT_EQ(run.status, 0);
  ExpectPublished("null\nnull\n");
  EXPECT_EQ(CommandLog(), Updates(1));
}

// Lines naming no array are passed over before anything is printed, so neither a device line nor
// kNoList appears and no list is created.
TEST_F(MdqueueWaitListTest, WaitListWithoutArrayEntriesChangesNothing) {
  struct Case {
    const char* name;
    const char* wait_list;
  } cases[] = {
      {"empty", ""},
      {"no md anywhere", "sda,raid1,/dev/sda2,ok,64,0,1\nstatus,1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(kTwoPairTable);
    RunResult run = RunAll(c.wait_list);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(Exists("/tmp/create_raid"));
    EXPECT_TRUE(CommandLog().empty());
  }
}

// Without the wait list, the run stops with status 1. The existing list keeps its content and no
// command runs.
TEST_F(MdqueueWaitListTest, MissingWaitListIsReportedAndFails) {
  Write("/tmp/create_raid", "/dev/md0\nnull\nnull\nnull\n");
  RunResult run = Run("mdqueue", {"all"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Unrooted(run.out),
            "/tmp/web_wait_format_list : No such file or directory\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Read("/tmp/create_raid"), "/dev/md0\nnull\nnull\nnull\n");
  EXPECT_TRUE(CommandLog().empty());
}

// No table is written, so the partner lookup prints the missing table's message after kNoList and
// finds no partner. md0 is then queued alone with one publication.
TEST_F(MdqueueWaitListTest, MissingLayoutTableQueuesOnlyTheArrayItself) {
  RunResult run = RunAll("md0,raid1,/dev/sda2,ok,64,0,1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("[mdqueue] - md_dev:sda2\n") + kNoList +
                         "/etc/raidtab2web:No such file or directory\n");
  ExpectPublished("/dev/md0\nnull\nnull\nnull\n");
  EXPECT_EQ(CommandLog(), Updates(1));
}

// Each entry is judged on its own tokens: an entry without a selection flag
// is not selected, whatever the entry before it said.
TEST_F(MdqueueWaitListTest, EntryDoesNotInheritAnEarlierSelectionFlag) {
  WriteTable(kTwoPairTable);
  RunResult run = RunAll(
      "md0,raid1,/dev/sda2,ok,64,0,1\n"
      "md2,raid1,/dev/sdc2\n");
  EXPECT_EQ(run.status, 0);
  // The second entry's device is still printed, but without a flag of its own it is not selected,
  // so only md0 and md1 fill slots.
  EXPECT_EQ(run.out, std::string("[mdqueue] - md_dev:sda2\n") + kNoList +
                         "[mdqueue] - md_dev:sdc2\n");
  ExpectPublished("/dev/md0\n/dev/md1\nnull\nnull\n");
}

// An entry without a device path names no disk; looking up a partner for it
// would pick the first linear array of the table (md1 here), which has
// nothing to do with md2.
TEST_F(MdqueueWaitListTest, EntryWithoutDevicePathQueuesNoPartner) {
  WriteTable(kTwoPairTable);
  // With the partition given bare as sdc2, no device line appears; only kNoList is printed, and
  // the reason goes to standard error.
  RunResult run = RunAll("md2,raid1,sdc2,ok,64,0,1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kNoList);
  EXPECT_EQ(run.err,
            "mdqueue: wait list entry for md2 names no partition; its partner "
            "array is not looked up\n");
  ExpectPublished("null\nnull\n/dev/md2\nnull\n");
  EXPECT_EQ(CommandLog(), Updates(1));
}

// A name taken from token 0, or from the partner's line, that is not an array name is refused with
// a message. md0 is already listed, so nothing is published in either case.
TEST_F(MdqueueWaitListTest, NamesThatAreNoArrayAreNotQueued) {
  struct Case {
    const char* name;
    const char* table_line;  // appended to kTwoPairTable
    const char* entry;
    const char* err;
  } cases[] = {
      {"token 0", "", "xmd0,raid1,/dev/sdb9,ok,64,0,1\n",
       "mdqueue: not an array name, not queued: xmd0\n"},
      {"partner text", "md_spare,linear,-1,0,sdb4,null,null,null,ext4\n",
       "md0,raid1,/dev/sdb4,ok,64,0,1\n",
       "mdqueue: not an array name, not queued: md_spare\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    // In the partner case, /dev/sdb4 holds no 2 or 3, so it reduces to sdb4 and the lookup reaches
    // the appended md_spare line.
    WriteTable(std::string(kTwoPairTable) + c.table_line);
    Write("/tmp/create_raid", "/dev/md0\nnull\nnull\nnull\n");
    RunResult run = RunAll(c.entry);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
    // An unchanged list, no backup and an empty command log show that no publication was
    // attempted.
    EXPECT_EQ(Read("/tmp/create_raid"), "/dev/md0\nnull\nnull\nnull\n");
    EXPECT_FALSE(Exists("/tmp/create_raid.bak"));
    EXPECT_TRUE(CommandLog().empty());
  }
}

// Array name, partition name and flag are each limited to 31 characters. name31 and disk31 are 31
// long, and one more character (an x, a z before the disk, or a blank after the flag) makes 32 and
// skips the entry. The accepted 36-character path shows the limit applies to the name after /dev/.
TEST_F(MdqueueWaitListTest, EntryWithATokenTooLongForItsBufferIsSkipped) {
  const std::string name31 = "md0" + std::string(28, 'x');
  const std::string disk31 = std::string(27, 'z') + "sdc2";
  struct Case {
    const char* name;
    std::string entry;
    bool skipped;
  } cases[] = {
      {"array name of 32", name31 + "x,raid1,/dev/sdc2,ok,64,0,1", true},
      {"partition name of 32", "md2,raid1,/dev/z" + disk31 + ",ok,64,0,1",
       true},
      {"selection flag of 32",
       "md2,raid1,/dev/sdc2,ok,64,0,1" + std::string(31, ' '), true},
      {"partition name of 31", "md2,raid1,/dev/" + disk31 + ",ok,64,0,1",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    WriteTable(kTwoPairTable);
    RunResult run = RunAll(c.entry + "\n");
    EXPECT_EQ(run.status, 0);
    // A skipped entry prints nothing to standard output, not even its device, and leaves no list
    // and no command.
    if (c.skipped) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err,
                "mdqueue: wait list entry skipped, a token is longer than 31 "
                "characters: " +
                    c.entry + "\n");
      EXPECT_FALSE(Exists("/tmp/create_raid"));
      EXPECT_TRUE(CommandLog().empty());
    } else {
      EXPECT_EQ(run.out, "[mdqueue] - md_dev:" + disk31 + "\n" + kNoList);
      EXPECT_EQ(run.err, "");
      // No table line holds the z's, so md2 has no partner here.
      ExpectPublished("null\nnull\n/dev/md2\nnull\n");
    }
  }
}

// Linking the staging path to /dev/full makes the write fail for lack of space. The run fails with
// status 1, and neither the list nor its backup changes, whether or not a list existed before.
TEST_F(MdqueueWaitListTest, StagingCopyNotWrittenCompletelyIsNotPublished) {
  struct Case {
    const char* name;
    std::optional<std::string> list;  // the list before the run, if any
    const char* out;
  } cases[] = {
      {"slot change", "null\nnull\nnull\n/dev/md3\n",
       "[mdqueue] - md_dev:sdb2\n"},
      {"fresh list", std::nullopt,
       "[mdqueue] - md_dev:sdb2\n/tmp/create_raid : No such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    if (c.list) {
      Write("/tmp/create_raid", *c.list);
      Write("/tmp/create_raid.bak", *c.list);
    }
    // A table holding md0 alone, with no linear line, gives md0 no partner, so exactly one
    // publication is tried.
    WriteTable("md0,raid1,64,1,sdb2,null,null,null,ext4\n");
    std::filesystem::create_symlink("/dev/full", At("/tmp/create_raid_tmp"));
    RunResult run = RunAll("md0,raid1,/dev/sdb2,ok,64,1,1\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err,
              "mdqueue: cannot write /tmp/create_raid_tmp completely; "
              "/tmp/create_raid left unchanged; md0 not queued\n"
              "rm: cannot remove '/tmp/create_raid_tmp': No such file or "
              "directory\n");
    // Read is compared with the optional list, so in the fresh case both files must still be
    // absent.
    EXPECT_EQ(Read("/tmp/create_raid"), c.list);
    EXPECT_EQ(Read("/tmp/create_raid.bak"), c.list);
    EXPECT_FALSE(Exists("/tmp/create_raid_tmp"));
    // Only the rm of kPublish is logged. Its own error is expected because the staging path is
    // already gone, as the Exists check above confirms.
    EXPECT_EQ(CommandLog(),
              std::vector<std::string>{"rm /tmp/create_raid_tmp"});
  }
}

// A directory at the staging path makes creating the copy fail. The run returns status 1, reports
// on both outputs and leaves no list or backup.
TEST_F(MdqueueWaitListTest, StagingCopyThatCannotBeCreatedIsReported) {
  WriteTable("md0,raid1,64,1,sdb2,null,null,null,ext4\n");
  MakeDir("/tmp/create_raid_tmp");
  RunResult run = RunAll("md0,raid1,/dev/sdb2,ok,64,1,1\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, std::string("[mdqueue] - md_dev:sdb2\n") + kNoList +
                         "/tmp/create_raid_tmp : No such file or directory\n");
  EXPECT_EQ(run.err,
            "mdqueue: cannot create /tmp/create_raid_tmp: Is a directory; "
            "/tmp/create_raid left unchanged; md0 not queued\n"
            "rm: cannot remove '/tmp/create_raid_tmp': Is a directory\n");
  EXPECT_FALSE(Exists("/tmp/create_raid"));
  EXPECT_FALSE(Exists("/tmp/create_raid.bak"));
  EXPECT_EQ(CommandLog(), std::vector<std::string>{"rm /tmp/create_raid_tmp"});
}

// The two tests answer in the buffer that held the array name.
TEST_F(MdqueueWaitListTest, ChecksAnswerInTheNameBuffer) {
  // With pls_sync_2 present and md1 in slot 1, the sync check answers 0 only for md2. The create
  // check answers 0 for md1, which is already listed, and for md2, which is syncing. The md and
  // xmd2 rows pin the answers for names without a plain number.
  Write("/tmp/pls_sync_2", "");
  Write("/tmp/create_raid", "null\n/dev/md1\nnull\nnull\n");
  struct Case {
    const char* name;
    const char* create_needed;
    const char* sync_done;
  } cases[] = {
      {"md0", "1", "1"}, {"md1", "0", "1"}, {"md2", "0", "0"},
      {"md3", "1", "1"}, {"md", "0", "1"},  {"xmd2", "1", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer = c.name;
    Check_Create_Needed(buffer);
    EXPECT_EQ(buffer, c.create_needed);
    buffer = c.name;
    Check_Sync_Pending(buffer);
    EXPECT_EQ(buffer, c.sync_done);
  }
}

}  // namespace
