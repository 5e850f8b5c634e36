// tablecheck: which texts are complete layout tables, the findings over
// several files, the program itself, and its manual page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/paths.h"
#include "tablecheck/check.h"
#include "tablecheck/table_format.h"
#include "tests/support/boot_script.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"
#include "volplan/arguments.h"
#include "volplan/fresh_table.h"
#include "volplan/repair.h"
#include "volplan/update.h"

namespace fs = std::filesystem;

namespace {

// This suite's own directory beside the sandbox root; the sandboxed
// programs' fixed paths lie below paths::kRoot, the sandbox root.
const std::string kWork = std::string(TEST_SANDBOX) + "/tablecheck";

// A plain-disk table: status 0, the short nonraid form with two data partitions, and all four
// array records null.
const std::string kPlainTable =
    "status,0\n"
    "filesystem,xfs\n"
    "nonraid,sda2,sdc2\n"
    "md0,null,null,null,null,null,null,null,null\n"
    "md1,null,null,null,null,null,null,null,null\n"
    "md2,null,null,null,null,null,null,null,null\n"
    "md3,null,null,null,null,null,null,null,null\n";

// Configuration 4 with four disks: a linear record with param and whole
// "null", joining a data partition.
const std::string kFixedLinearTable =
    "status,1\n"
    "filesystem,ext4\n"
    "nonraid,null,null,null,null\n"
    "md0,raid1,64,0,sda2,sdb2,sdc2,null,ext4\n"
    "md1,linear,null,null,sda3,sdb3,sdc3,sdd2,ext4\n"
    "md2,null,null,null,null,null,null,null,null\n"
    "md3,null,null,null,null,null,null,null,null\n";

// kTypicalTable with line `line` (1..7) replaced by `record` (no line end).
std::string With_Line(int line, const std::string& record) {
  // Every line, kept or replaced, gets a "\n" appended. With a line number outside 1..7, nothing
  // is replaced and the text comes back line by line unchanged.
  std::istringstream in(kTypicalTable);
  std::string text, current;
  for (int number = 1; std::getline(in, current); ++number)
    text += (number == line ? record : current) + "\n";
  return text;
}

// Every table volplan writes, made by its own operations in the sandbox.
class TablesVolplanWrites : public Sandbox {
 protected:
  void SetUp() override {
    Sandbox::SetUp();
    // Present: the plain-disk table then needs no bay probe.
    Put_File(paths::kFormatMarker, "");
    ::testing::internal::CaptureStdout();  // the operations' own messages
  }
  // Ends the capture begun in SetUp and discards the operations' messages, so the next test can
  // start its own capture.
  void TearDown() override { ::testing::internal::GetCapturedStdout(); }

  // The fresh table for `args`, or nothing when volplan refuses them.
  std::optional<std::string> Fresh(const CommandLine& args) {
    // Arguments volplan would refuse give nullopt, which the caller's ASSERT reports. Accepted
    // arguments that Write_Fresh_Table still refuses give "(refused)", a text that then fails the
    // completeness check instead of slipping through.
    if (!Fresh_Table_Problem(args).empty()) return std::nullopt;
    // Removed first, so a staging table left by an earlier run cannot be read back as this run's
    // result.
    fs::remove(paths::kStagingTable);
    if (Write_Fresh_Table(Runner(), args) != Outcome::kDone) return "(refused)";
    return Get_File(paths::kStagingTable);
  }

  // Clears all four per-disk format markers, then marks each bay named. 'c' maps to index 2, so
  // letters are expected to lie in a to d.
  void Mark_Disks(const std::string& letters) {
    for (int disk = 0; disk < 4; ++disk)
      fs::remove(paths::kDiskFormatMarkers[disk]);
    for (char bay : letters) Put_File(paths::kDiskFormatMarkers[bay - 'a'], "");
  }
};

TEST_F(TablesVolplanWrites, EveryFreshTableIsComplete) {
  // Forty bytes of free text, placed where volplan takes level names, chunk sizes or filesystem
  // names, to show odd values still yield complete tables.
  const std::string long_text(40, 'x');
  std::vector<CommandLine> runs;
  // Fifteen configurations, including "03" and "x", times seven disk counts, including "04" and
  // "5", times three argument sets: 315 fresh tables, each of which must be complete.
  for (const char* config : {"0", "1", "2", "3", "03", "4", "5", "6", "7", "8",
                             "9", "10", "11", "12", "x"})
    for (const char* disks : {"0", "1", "2", "3", "4", "04", "5"}) {
      runs.push_back(
          {"raid5", "raid0", config, disks, "64", "128", "ext4", "0"});
      runs.push_back({long_text, long_text, config, disks, "y", "z", "f", "0"});
      runs.push_back(
          {"linear", "raid1", config, disks, "-1", "null", long_text, "0"});
    }
  for (const CommandLine& args : runs) {
    SCOPED_TRACE(args.level1 + " " + args.config + " " + args.disks + " " +
                 args.fs);
    std::optional<std::string> table = Fresh(args);
    ASSERT_TRUE(table) << "volplan refuses these arguments";
    EXPECT_EQ(Table_Text_Problem(*table), "") << *table;
  }

  // The mask's bit b stands for bay 'a' + b: 5, binary 0101, gives "ac". All sixteen sets of
  // present disks are tried, from none to all four.
  for (int present = 0; present < 16; ++present) {
    std::string letters;
    for (int bay = 0; bay < 4; ++bay)
      if (present & (1 << bay)) letters += static_cast<char>('a' + bay);
    Mark_Disks(letters);
    std::optional<std::string> table =
        Fresh({"normal", "none", "1", "2", "64", "none", "ext4", "0"});
    ASSERT_TRUE(table);
    SCOPED_TRACE("plain disks " + letters);
    EXPECT_EQ(Table_Text_Problem(*table), "") << *table;
  }
}

TEST_F(TablesVolplanWrites, UpdatedAndRepairedTablesAreComplete) {
  struct Case {
    const char* name;
    std::string table;  // the live table before
    const char* second_list;
    CommandLine args;  // operation "1" (update) or "2" (repair)
  };
  const Case cases[] = {
      {"plain-disk update: sdb and sdd join the nonraid record",
       kPlainTable,
       "/dev/sdb\n/dev/sdd\n",
       {"normal", "none", "1", "2", "64", "none", "ext3", "1"}},
      {"array update with its linear companion on a plain-disk table",
       kPlainTable,
       "/dev/sda\n/dev/sdb\n",
       {"raid1", "none", "2", "2", "64", "none", "ext4", "1"}},
      {"array update of configuration 10 with three disks, nonraid filled",
       kPlainTable,
       "/dev/sda\n/dev/sdb\n/dev/sdc\n",
       {"raid0", "none", "10", "3", "32", "none", "ext4", "1"}},
      {"array update that finds no disk: members stay null",
       kTypicalTable,
       "",
       {"raid1", "none", "1", "2", "64", "none", "ext4", "1"}},
      {"linear repair with no disk ready",
       kTypicalTable,
       "",
       {"md1", "none", "2", "2", "64", "none", "ext4", "2"}},
      {"linear repair of a fixed row with param and whole null",
       kFixedLinearTable,
       "",
       {"md1", "none", "4", "4", "64", "none", "ext4", "2"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Put_File(paths::kLiveTable, test.table);
    // The second wait list names the disks the update will find, one path per line; an empty list
    // means no disk.
    Put_File(paths::kSecondWaitList, test.second_list);
    Put_File(paths::kReadinessMarkers[0], "");  // sda ready, the others not
    CommandLine args = test.args;
    // The operation is derived from the op field the same way the program parses it. "1" selects
    // Update_After_Format and "2" selects Repair_Linear, with level1 naming the record, such as
    // "md1".
    args.operation = Operation_Of(args.op);
    Outcome outcome = args.operation == Operation::kUpdate
                          ? Update_After_Format(Runner(), args)
                          : Repair_Linear(Runner(), args.level1);
    EXPECT_EQ(outcome, Outcome::kDone);
    std::string table = Get_File(paths::kLiveTable);
    // Guards against passing trivially: an untouched live table was already complete.
    EXPECT_NE(table, test.table) << "the operation changed nothing";
    EXPECT_EQ(Table_Text_Problem(table), "") << table;
  }
}

// A copy cut short anywhere, at a line boundary too, is never complete.
TEST(TableText, EveryProperPrefixIsIncomplete) {
  // Each table is first shown to be complete, so the failures below come from cutting alone. Then
  // every length from 0 to size - 1 is tried.
  for (const std::string& table : {kTypicalTable, kPlainTable}) {
    ASSERT_EQ(Table_Text_Problem(table), "");
    for (std::size_t length = 0; length < table.size(); ++length)
      EXPECT_NE(Table_Text_Problem(table.substr(0, length)), "")
          << "cut after " << length << " bytes";
  }
  // Cutting just before "md0" leaves status, filesystem and nonraid, which is three whole records.
  EXPECT_EQ(
      Table_Text_Problem(kTypicalTable.substr(0, kTypicalTable.find("md0"))),
      "ends after 3 records; a table has seven, status to md3");
  EXPECT_EQ(Table_Text_Problem(
                kTypicalTable.substr(0, kTypicalTable.find("filesystem"))),
            "ends after 1 record; a table has seven, status to md3");
  // Dropping only the final byte keeps all seven records but leaves the last without its line
  // feed.
  EXPECT_EQ(
      Table_Text_Problem(kTypicalTable.substr(0, kTypicalTable.size() - 1)),
      "line 7: md3 record ends without a line feed");
  EXPECT_EQ(Table_Text_Problem(""), "empty");
}

TEST(TableText, DamagedRecordsAreNamed) {
  struct Row {
    const char* name;
    std::string text;
    std::string problem;
  };
  const Row rows[] = {
      {"a line more", kTypicalTable + "md3,null\n",
       "goes on after the seven records"},
      {"records out of order",
       With_Line(4, "md1,linear,-1,0,sda3,sdb3,null,null,ext4"),
       "line 4: md0 record expected, found \"md1\""},
      {"status code out of range", With_Line(1, "status,3"),
       "line 1: status code \"3\" is not 0, 1 or 2"},
      {"status without its code", With_Line(1, "status"),
       "line 1: status record has 1 fields, not 2"},
      {"filesystem with two names", With_Line(2, "filesystem,ext4,xfs"),
       "line 2: filesystem record has 3 fields, not 2"},
      {"an empty field", With_Line(4, "md0,raid1,,0,sda2,sdb2,null,null,ext4"),
       "line 4: md0 record has an empty field"},
      {"array record short of its filesystem",
       With_Line(4, "md0,raid1,64,0,sda2,sdb2,null,null"),
       "line 4: md0 record has 8 fields, not 9"},
      {"whole out of range",
       With_Line(4, "md0,raid1,64,2,sda2,sdb2,null,null,ext4"),
       "line 4: md0 whole field \"2\" is not 0, 1 or null"},
      {"member of no disk",
       With_Line(5, "md1,linear,-1,0,sda3,sde3,null,null,ext4"),
       "line 5: md1 member \"sde3\" is no partition or null"},
      {"none among members",
       With_Line(4, "md0,raid1,64,0,sda2,none,null,null,ext4"),
       "line 4: md0 member \"none\" is no partition or null"},
      {"a key inside a field", With_Line(2, "filesystem,md1fs"),
       "line 2: filesystem field \"md1fs\" contains the record key \"md1\""},
      {"remainder partition in the nonraid record",
       With_Line(3, "nonraid,sdc3,null,null,null"),
       "line 3: nonraid member \"sdc3\" is no data partition or null"},
      {"null in the short nonraid form", With_Line(3, "nonraid,sda2,null"),
       "line 3: nonraid member \"null\" is no data partition"},
      {"short nonraid form out of bay order", With_Line(3, "nonraid,sdc2,sda2"),
       "line 3: nonraid members \"sdc2\" and \"sda2\" are out of bay order"},
      {"nonraid with five members",
       With_Line(3, "nonraid,sda2,sdb2,sdc2,sdd2,null"),
       "line 3: nonraid record has 6 fields, not 1 to 5"},
      {"zero bytes where a block was never written",
       With_Line(6, std::string("md2,null,null\0\0\0", 16)),
       "line 6: md2 record holds a zero byte"},
      {"any bytes volplan copies verbatim",
       With_Line(2, "filesystem,ext4-\xc3\xa9 x"), ""},
      {"carriage return", With_Line(2, "filesystem,ext4\r"),
       "line 2: filesystem record holds a carriage return"},
      {"a line too long for the readers",
       With_Line(4, "md0," + std::string(240, 'r') +
                        ",64,0,sda2,sdb2,null,null,ext4"),
       "line 4: md0 record is longer than 255 characters"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Table_Text_Problem(row.text), row.problem);
  }
  // The one-line forms that are whole records.
  for (const char* record : {"md2,none,none,none,none,none,none,none,none",
                             "md2,raid1,64,1,null,null,null,null,ext4",
                             "md2,linear,null,null,sdc3,sdd2,null,null,ext4"}) {
    SCOPED_TRACE(record);
    EXPECT_EQ(Table_Text_Problem(With_Line(6, record)), "");
  }
}

// The findings over several files, in a directory of this suite's own.
class TableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(kWork);
    fs::create_directories(kWork);
  }
  std::string File(const std::string& name, const char* content) {
    std::string path = kWork + "/" + name;
    if (content != nullptr) Put_File(path, content);
    return path;
  }
};

TEST_F(TableFiles, AgreementAndTheCopyToRestore) {
  const std::string older = With_Line(2, "filesystem,xfs");
  // The first 60 bytes of kTypicalTable, which is never a complete table.
  const std::string cut = kTypicalTable.substr(0, 60);
  struct Row {
    const char* name;
    std::vector<const char*> contents;  // nullptr: no file
    bool agree;
    int restore;  // index, -1 for none
  };
  // As the rows show, agreement needs every file present, complete and identical, and a single
  // complete file agrees with itself. The copy to restore is the first complete one in argument
  // order, or -1 when none is complete.
  const Row rows[] = {
      {"all the same complete table",
       {kTypicalTable.c_str(), kTypicalTable.c_str(), kTypicalTable.c_str()},
       true,
       0},
      {"first copy newer than the second",
       {kTypicalTable.c_str(), older.c_str()},
       false,
       0},
      {"first copy cut short", {cut.c_str(), older.c_str()}, false, 1},
      {"first copy missing", {nullptr, kTypicalTable.c_str()}, false, 1},
      {"live table gone, both flash copies cut",
       {nullptr, cut.c_str(), ""},
       false,
       -1},
      {"a single complete file", {kPlainTable.c_str()}, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < row.contents.size(); ++i)
      paths.push_back(File(std::to_string(i), row.contents[i]));
    Findings findings = Check_Files(paths);
    EXPECT_EQ(findings.agree, row.agree);
    EXPECT_EQ(
        findings.restore.has_value() ? static_cast<int>(*findings.restore) : -1,
        row.restore);
    // The row's files are removed, because later rows reuse the names "0", "1" and "2" and a
    // leftover file would stand where a row expects none.
    for (const std::string& path : paths) fs::remove(path);
  }
}

TEST_F(TableFiles, VerdictsForWhatIsAtThePath) {
  // One byte over kMaxTableSize, so it is judged by its size alone.
  const std::string big(kMaxTableSize + 1, 'x');
  // Creating a file inside "dir" makes that path a directory, giving the "not a regular file"
  // verdict.
  File("dir/x", "");
  Findings findings = Check_Files({File("complete", kTypicalTable.c_str()),
                                   File("cut", "status,1\nfilesystem,ext4\n"),
                                   File("none", nullptr), kWork + "/dir",
                                   File("big", big.c_str())});
  // One verdict line per path in argument order, then the agreement line, then the copy to
  // restore: the only complete file.
  EXPECT_EQ(
      Report_Text(findings),
      "complete " + kWork +
          "/complete\n"
          "incomplete " +
          kWork +
          "/cut (ends after 2 records; a table has seven, status to md3)\n"
          "missing " +
          kWork +
          "/none\n"
          "unreadable " +
          kWork +
          "/dir (not a regular file)\n"
          "incomplete " +
          kWork +
          "/big (longer than a table can be (1785 bytes))\n"
          "copies differ\n"
          "restore " +
          kWork + "/complete\n");
}

// Runs the sandboxed tablecheck with `args` (words without blanks);
// `stdout_to` replaces the file that receives its standard output.
RunResult Run_Tablecheck(const std::string& args, std::string stdout_to = "") {
  std::string out = kWork + "/stdout", err = kWork + "/stderr";
  // The standard error file never moves, and out is read from kWork/stdout even when stdout_to
  // redirects elsewhere.
  if (stdout_to.empty()) stdout_to = out;
  std::string command;
#ifdef TEST_EMULATOR
  command = std::string(TEST_EMULATOR) + " ";
#endif
  command += std::string(SANDBOXED_BIN) + "/tablecheck " + args + " >" +
             stdout_to + " 2>" + err + " </dev/null";
  // The command goes through the shell. A run that did not exit normally gets status -1.
  int status = std::system(command.c_str());
  RunResult run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Get_File(out);
  run.err = Get_File(err);
  return run;
}

TEST_F(TableFiles, Program) {
  const std::string a = File("a", kTypicalTable.c_str()),
                    b = File("b", kTypicalTable.c_str());
  const std::string c = File("c", kTypicalTable.substr(0, 50).c_str());

  RunResult agree = Run_Tablecheck(a + " " + b);
  // As these runs show, the status is 0 when the copies agree and 1 when they differ.
  EXPECT_EQ(agree.status, 0);
  EXPECT_EQ(agree.out, "complete " + a + "\ncomplete " + b +
                           "\ncopies agree\nrestore " + a + "\n");
  EXPECT_EQ(agree.err, "");

  RunResult differ = Run_Tablecheck(c + " " + b);
  EXPECT_EQ(differ.status, 1);
  EXPECT_EQ(differ.out,
            "incomplete " + c +
                " (line 3: nonraid record ends without a line feed)\n"
                "complete " +
                b + "\ncopies differ\nrestore " + b + "\n");

  // By default: the live table and both flash copies, in commit order.
  fs::remove_all(paths::kRoot);
  // The live table and the second flash copy are written; the first is left missing, so the
  // default check must report it missing.
  Put_File(paths::kLiveTable, kTypicalTable);
  Put_File(paths::kFlashTable2, kPlainTable);
  RunResult defaults = Run_Tablecheck("");
  EXPECT_EQ(defaults.status, 1);
  EXPECT_EQ(defaults.out,
            std::string("complete ") + paths::kLiveTable + "\nmissing " +
                paths::kFlashTable1 + "\ncomplete " + paths::kFlashTable2 +
                "\ncopies differ\nrestore " + paths::kLiveTable + "\n");

  const std::string usage =
      "tablecheck: usage: tablecheck [file ...]\n" + Help_Hint("tablecheck");
  // Each rejected option gives status 2, no standard output and the usage text. "--" followed by a
  // file name is accepted.
  for (const char* bad : {"-x", "--", "-", "--help"}) {
    SCOPED_TRACE(bad);
    RunResult run = Run_Tablecheck(std::string(bad) + " " + a);
    if (std::string(bad) == "--") {
      EXPECT_EQ(run.status, 0);  // file names follow "--"
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, usage);
  }
  // With nothing after "--", the program does not fall back to the default files and treats it as
  // a usage error.
  RunResult only_dashes = Run_Tablecheck("--");
  EXPECT_EQ(only_dashes.status, 2);
  EXPECT_EQ(only_dashes.err, usage);

  // Writes to /dev/full fail, so the program must report the failed write and exit with status 1.
  RunResult full = Run_Tablecheck(a, "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "tablecheck: cannot write standard output\n");
}

// The boot script of the manual page does what the page says, on a
// simulated appliance. (tests/docs lints the page and runs its transcript.)
class ManualPage : public Sandbox {};

TEST_F(ManualPage, BootScriptRestoresAndRewrites) {
  // An empty script text would make every row below fail for that reason alone.
  ASSERT_NE(BootScript::Text(), "");
  // The display holds the script as it is: no roff escapes, no requests.
  ASSERT_EQ(BootScript::Text().find('\\'), std::string::npos);

  const std::string older = With_Line(2, "filesystem,xfs");
  // The first 90 bytes, an incomplete copy.
  const std::string cut = kTypicalTable.substr(0, 90);
  struct Row {
    const char* name;
    const char* flash1;  // nullptr: no copy
    const char* flash2;
    int status;
    std::string live;          // expected afterwards, and on both partitions
    const char* rewritten;     // the partitions mounted read-write
    bool second_lost = false;  // the second partition has no filesystem
  };
  const Row rows[] = {
      {"second copy cut short", kTypicalTable.c_str(), cut.c_str(), 0,
       kTypicalTable, "1"},
      {"first copy cut short", cut.c_str(), older.c_str(), 0, older, "0"},
      {"both complete, first newer", kTypicalTable.c_str(), older.c_str(), 0,
       kTypicalTable, "1"},
      {"both the same", kTypicalTable.c_str(), kTypicalTable.c_str(), 0,
       kTypicalTable, ""},
      {"no complete copy", nullptr, cut.c_str(), 1, "", ""},
      {"second partition without a filesystem", kTypicalTable.c_str(), nullptr,
       0, kTypicalTable, "1", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from fresh flash stores, an empty command log and no live table.
    ResetSandbox();
    if (row.flash1) Write("/.sim/flash/mtdblock0/raidtab2web", row.flash1);
    if (row.flash2) Write("/.sim/flash/mtdblock1/raidtab2web", row.flash2);
    // Another file on each partition: it stays where the table stays.
    Write("/.sim/flash/mtdblock0/other", "0");
    Write("/.sim/flash/mtdblock1/other", "1");
    if (row.second_lost) LoseFilesystem(1);

    const BootScript script(std::string(TEST_SANDBOX) + "/boot", Root());
    EXPECT_EQ(script.Run(), row.status) << script.Errors();
    if (row.status == 0) {
      EXPECT_EQ(Read("/etc/raidtab2web"), row.live);
      EXPECT_EQ(Flash(0, "raidtab2web"), row.live);
      EXPECT_EQ(Flash(1, "raidtab2web"), row.live);
    } else {
      EXPECT_FALSE(Exists("/etc/raidtab2web"));
      // With no complete copy to restore, the cut copy on the second partition stays as it was.
      EXPECT_EQ(Flash(1, "raidtab2web"), cut);
      EXPECT_EQ(script.Errors(), "no complete layout table restored\n");
    }
    for (int partition = 0; partition < 2; ++partition) {
      // rewritten lists the digits of the partitions written: "1" means partition 1 only and ""
      // means neither.
      const bool rewritten =
          std::string(row.rewritten).find('0' + partition) != std::string::npos;
      EXPECT_EQ(
          Exists("/.sim/flash/mtdblock" + std::to_string(partition) + "/other"),
          !rewritten);
    }
    // Read-write mounts only of the partitions rewritten, one at a time.
    std::string read_write;
    // For each mount that is not read-only, the character eight places after "mtdblock" is the
    // partition digit. They are joined in log order, so "1" means exactly one read-write mount, of
    // partition 1.
    for (const std::string& line : CommandLog())
      if (line.rfind("mount ", 0) == 0 &&
          line.find(" -o ro ") == std::string::npos)
        read_write += line.substr(line.find("mtdblock") + 8, 1);
    EXPECT_EQ(read_write, row.rewritten);
  }
}

}  // namespace
