// Ordering the result list by bay and publishing it with its log.
#include "diskledger/ordering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "common/report.h"
#include "tests/support/sandbox.h"

namespace {

// The two commands List_Sort is expected to run, in this order, to publish a finished temporary
// list: copy it to the log first, then move it over the list. Every successful case compares the
// recorded command log against exactly this pair.
const std::vector<std::string> kPublishCommands = {
    "cp /tmp/web_diskledger_temp /tmp/format_disk_result_list.log",
    "mv /tmp/web_diskledger_temp /tmp/web_diskledger",
};

// Fixture whose Populate sets the program name, so the diagnostics expected on standard error
// begin with "diskledger: ".
class OrderingTest : public Sandbox {
 protected:
  void Populate() override { Set_Program_Name("diskledger"); }
  // Runs List_Sort; `out` and `err` receive what it printed.
  Outcome Sort(std::string* out = nullptr, std::string* err = nullptr) {
    // Capture starts before the call, so everything List_Sort prints lands in the captured text;
    // paths in it are passed through Unrooted before they are handed back for comparison.
    CaptureOutput();
    Outcome outcome = List_Sort(Runner());
    std::string printed_out = CapturedOutput();
    if (out != nullptr) *out = Unrooted(printed_out);
    if (err != nullptr) *err = Unrooted(CapturedErrors());
    return outcome;
  }
};

TEST_F(OrderingTest, PublishesTheLastLineOfEachBayInBayOrder) {
  const std::string long_b = "HD_b2," + std::string(300, 'z') + "\n";
  struct Case {
    const char* what;
    std::string before;
    std::string published;
  };
  // Each case gives the list before sorting and the text that both the list and the log must hold
  // afterwards. For example, in "the later of two lines wins", HD_b2 appears twice, only
  // "HD_b2,second" survives, and it follows HD_a2. In "long line", long_b is 6 + 300 + 1 = 307
  // characters, and only its first 255 are published, followed by an added line end.
  const Case cases[] = {
      {"bay order", "HD_c2,ok,ext4\nHD_a2,ok,ext4\n",
       "HD_a2,ok,ext4\nHD_c2,ok,ext4\n"},
      {"the later of two lines wins",
       "HD_b2,first,ext4\nHD_a2,ok,ext4\nHD_b2,second,ext4\n",
       "HD_a2,ok,ext4\nHD_b2,second,ext4\n"},
      {"lines without a bay label are dropped",
       "md0,ok,ext4\nHD_d2,ok,ext4\n/dev/sdb2,ok,ext4\n", "HD_d2,ok,ext4\n"},
      {"a line with two labels is published under both",
       "HD_a2,ok,HD_d2\nHD_b2,ok,ext4\n",
       "HD_a2,ok,HD_d2\nHD_b2,ok,ext4\nHD_a2,ok,HD_d2\n"},
      {"label anywhere in the line, line ends kept as read", "x,HD_c2,y\r\n",
       "x,HD_c2,y\r\n"},
      {"empty list stays empty", "", ""},
      // Read in pieces: the first piece of the long line holds the label
      // but not its line end; it is published with one of its own, so the
      // next bay's line does not join it.
      {"long line", long_b + "HD_c2,ok,ext4\n",
       long_b.substr(0, 255) + "\nHD_c2,ok,ext4\n"},
      {"unfinished last line", "HD_c2,ok,ext4\nHD_a2,ok",
       "HD_a2,ok\nHD_c2,ok,ext4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files and the command log are reset so that nothing one case leaves behind is seen by the
    // next.
    ResetSandbox();
    Write("/tmp/web_diskledger", c.before);
    std::string out, err;
    EXPECT_EQ(Sort(&out, &err), Outcome::kDone);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(Read("/tmp/web_diskledger"), c.published);
    EXPECT_EQ(Read("/tmp/format_disk_result_list.log"), c.published);
    EXPECT_FALSE(Exists("/tmp/web_diskledger_temp"));
    // Both publish commands are logged in every case, including the empty list.
    EXPECT_EQ(CommandLog(), kPublishCommands);
  }
}

// With no list file, four "No such file or directory" messages are expected on standard output.
// Both the list and the log end up empty, so the old log line is lost.
TEST_F(OrderingTest, MissingListBecomesEmptyAfterFourMessages) {
  Write("/tmp/format_disk_result_list.log", "HD_a2,old,ext4\n");
  std::string out;
  EXPECT_EQ(Sort(&out), Outcome::kDone);
  const std::string missing =
      "/tmp/web_diskledger: No such file or directory\n";
  EXPECT_EQ(out, missing + missing + missing + missing);
  EXPECT_EQ(Read("/tmp/web_diskledger"), "");
  EXPECT_EQ(Read("/tmp/format_disk_result_list.log"), "");
  EXPECT_EQ(CommandLog(), kPublishCommands);
}

// Get_List_Info replaces its argument with the last line containing the key, including its line
// end. When no line contains the key, the argument becomes "null" and the call still returns true.
TEST_F(OrderingTest, GetListInfoAnswersTheLastMatchingLineOrNull) {
  Write("/tmp/web_diskledger", "HD_b2,first\nHD_a2,ok\nHD_b2,second\n");
  std::string key = "HD_b2";
  EXPECT_TRUE(Get_List_Info(key));
  EXPECT_EQ(key, "HD_b2,second\n");
  key = "HD_d2";
  EXPECT_TRUE(Get_List_Info(key));
  EXPECT_EQ(key, "null");
}

// Only mv is made to fail. The cp before it still runs, so both commands are logged, the outcome
// is kFailed, and the list keeps its unsorted text.
TEST_F(OrderingTest, FailedMoveIsReportedAndLeavesTheList) {
  Write("/tmp/web_diskledger", "HD_c2,ok,ext4\nHD_a2,ok,ext4\n");
  MakeCommandFail("mv");
  std::string err;
  EXPECT_EQ(Sort(nullptr, &err), Outcome::kFailed);
  EXPECT_EQ(err,
            "mv: simulated failure\n"
            "diskledger: cannot move /tmp/web_diskledger_temp to "
            "/tmp/web_diskledger; /tmp/web_diskledger left as it was\n");
  EXPECT_EQ(Read("/tmp/web_diskledger"), "HD_c2,ok,ext4\nHD_a2,ok,ext4\n");
  EXPECT_EQ(CommandLog(), kPublishCommands);
}

TEST_F(OrderingTest, TemporaryListThatIsNotCompleteIsNeverPublished) {
  const char kList[] = "HD_c2,ok,ext4\nHD_a2,ok,ext4\n";
  const char kLog[] = "HD_a2,old,ext4\n";
  const char kUnchanged[] =
      "; /tmp/web_diskledger left unchanged; "
      "/tmp/format_disk_result_list.log left unchanged\n";
  // A /dev/full symlink makes every write to the temporary list fail for lack of space. A
  // directory at the temporary path makes its creation fail. A directory at the list path makes
  // the read fail.
  enum Kind { kFullDevice, kDirectoryForTemp, kDirectoryForList };
  struct Case {
    const char* what;
    Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {"temporary list cannot be written completely", kFullDevice,
       "diskledger: cannot write /tmp/web_diskledger_temp completely" +
           std::string(kUnchanged)},
      {"temporary list cannot be created", kDirectoryForTemp,
       "diskledger: cannot create /tmp/web_diskledger_temp: Is a directory" +
           std::string(kUnchanged)},
      {"list cannot be read", kDirectoryForList,
       "diskledger: cannot read /tmp/web_diskledger completely" +
           std::string(kUnchanged)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSandbox();
    Write("/tmp/format_disk_result_list.log", kLog);
    // When the list path is a directory, the list text goes into a file inside it, and that file
    // is the one checked for being unchanged.
    const std::string list_file = c.kind == kDirectoryForList
                                      ? "/tmp/web_diskledger/keep"
                                      : "/tmp/web_diskledger";
    Write(list_file, kList);
    if (c.kind == kFullDevice)
      std::filesystem::create_symlink("/dev/full",
                                      At("/tmp/web_diskledger_temp"));
    if (c.kind == kDirectoryForTemp) MakeDir("/tmp/web_diskledger_temp");

    std::string out, err;
    EXPECT_EQ(Sort(&out, &err), Outcome::kFailed);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(Read(list_file), kList);
    EXPECT_EQ(Read("/tmp/format_disk_result_list.log"), kLog);
    // No command runs in any failure case here, so neither the list nor the log is replaced.
    EXPECT_EQ(CommandLog(), std::vector<std::string>{});
    // Afterwards the temporary list is removed, unless a directory stood at its path; that
    // directory stays.
    EXPECT_EQ(Exists("/tmp/web_diskledger_temp"), c.kind == kDirectoryForTemp)
        << "an incomplete temporary list is removed";
  }
}

}  // namespace
