// The presence test and appending a result line.
#include "diskledger/result_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/report.h"
#include "tests/support/sandbox.h"

namespace {

// The commands Write_File is expected to log when it records a line: copy the temporary list over
// the list, then remove the temporary list.
const char kCopyTempToList[] =
    "cp /tmp/web_diskledger_temp /tmp/web_diskledger";
const char kRemoveTemp[] = "rm /tmp/web_diskledger_temp";

class ResultListTest : public Sandbox {
 protected:
  void Populate() override { Set_Program_Name("diskledger"); }
  // Check_File answers through its argument: "0" when some line of the list contains the key, and
  // "1" when no line does or there is no list at all.
  std::string Present(std::string key) {
    Check_File(key);
    return key;
  }
  // Runs Write_File, returning its own diagnostics on standard error
  // (the shell commands' complaints, worded by the system's utilities, are
  // left out; `complaints` tells whether there were any).
  std::string WriteResult(std::string_view name, bool* complaints = nullptr) {
    // Capture starts before the call; the discarded read of standard output ends that capture, so
    // only standard error is split below.
    CaptureOutput();
    (void)Write_File(Runner(), name, "ok", "ext4");
    CapturedOutput();
    std::istringstream err(Unrooted(CapturedErrors()));
    std::string own;
    bool other = false;
    for (std::string line; std::getline(err, line);) {
      // A line beginning with "diskledger: " belongs to Write_File; any other line comes from a
      // shell command and only sets the complaints flag.
      if (line.rfind("diskledger: ", 0) == 0)
        own += line + "\n";
      else
        other = true;
    }
    if (complaints != nullptr) *complaints = other;
    return own;
  }
};

TEST_F(ResultListTest, PresenceIsASubstringTestOnRawLines) {
  EXPECT_EQ(Present("HD_a2"), "1") << "no list: nothing is present";
  Write("/tmp/web_diskledger",
        "HD_a2,ok,ext4\n"
        "HD_c2,HD_b2x,ext4\n");
  EXPECT_EQ(Present("HD_a2"), "0");
  // "HD_b2" counts as present because the field "HD_b2x" contains it. The empty key is present in
  // any line, so it also gives "0".
  EXPECT_EQ(Present("HD_b2"), "0") << "inside another line's field";
  EXPECT_EQ(Present("HD_d2"), "1");
  EXPECT_EQ(Present("ext4\n"), "0") << "line ends are part of the lines";
  EXPECT_EQ(Present(""), "0");
}

TEST_F(ResultListTest, FirstResultCreatesTheListDirectly) {
  bool complaints = false;
  EXPECT_EQ(WriteResult("HD_b2", &complaints), "");
  // With no list yet, the line is written straight to the list. The cp and rm are still logged and
  // complain that the temporary list is missing.
  EXPECT_TRUE(complaints) << "the copy and remove find no temporary list";
  EXPECT_EQ(Read("/tmp/web_diskledger"), "HD_b2,ok,ext4\n");
  EXPECT_EQ(CommandLog(),
            (std::vector<std::string>{kCopyTempToList, kRemoveTemp}));
  EXPECT_FALSE(Exists("/tmp/web_diskledger_temp"));
}

TEST_F(ResultListTest, LaterResultIsAppendedThroughTheTemporaryList) {
  // The existing text holds a 300-character line and a CR-LF line; both must come through byte for
  // byte, with the new line appended after them.
  const std::string before =
      "HD_c2,ok,ext4\n" + std::string(300, 'y') + "\nodd line\r\n";
  Write("/tmp/web_diskledger", before);
  EXPECT_EQ(WriteResult("HD_a2"), "");
  EXPECT_EQ(Read("/tmp/web_diskledger"), before + "HD_a2,ok,ext4\n");
  EXPECT_EQ(CommandLog(),
            (std::vector<std::string>{kCopyTempToList, kRemoveTemp}));
  EXPECT_FALSE(Exists("/tmp/web_diskledger_temp"));
}

TEST_F(ResultListTest, PresentNameWritesNothingAndRunsNoCommand) {
  Write("/tmp/web_diskledger", "HD_c2,ok,ext4\n");
  EXPECT_EQ(WriteResult("HD_c2"), "");
  EXPECT_EQ(Read("/tmp/web_diskledger"), "HD_c2,ok,ext4\n");
  EXPECT_EQ(CommandLog(), std::vector<std::string>{});
}

TEST_F(ResultListTest, IncompleteTemporaryListIsNeverCopiedOverTheList) {
  struct Case {
    const char* what;
    bool full_device;  // else a directory stands in the way
    const char* message;
  };
  const Case cases[] = {
      {"temporary list cannot be written completely", true,
       "diskledger: cannot write /tmp/web_diskledger_temp completely; "
       "/tmp/web_diskledger left unchanged; result line for \"HD_a2\" not "
       "recorded\n"},
      {"temporary list cannot be created", false,
       "diskledger: cannot create /tmp/web_diskledger_temp: Is a directory; "
       "/tmp/web_diskledger left unchanged; result line for \"HD_a2\" not "
       "recorded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSandbox();
    Write("/tmp/web_diskledger", "HD_c2,ok,ext4\n");
    if (c.full_device)
      std::filesystem::create_symlink("/dev/full",
                                      At("/tmp/web_diskledger_temp"));
    else
      MakeDir("/tmp/web_diskledger_temp");
    EXPECT_EQ(WriteResult("HD_a2"), c.message);
    EXPECT_EQ(Read("/tmp/web_diskledger"), "HD_c2,ok,ext4\n");
    // In both failure cases only the rm is logged, so the incomplete temporary list is never
    // copied over the list.
    EXPECT_EQ(CommandLog(), std::vector<std::string>{kRemoveTemp})
        << "no copy over the list";
  }
  // Checked after the loop, so this tests the last case, where a directory blocked the temporary
  // path.
  EXPECT_TRUE(Exists("/tmp/web_diskledger_temp"))
      << "a directory in the way is not removed";
}

TEST_F(ResultListTest, UnreadableListIsNotReplaced) {
  // A directory opens but cannot be read, which makes the read of the list fail part way; the file
  // inside it stands for the list's content.
  MakeDir("/tmp/web_diskledger");  // opens, but cannot be read
  Write("/tmp/web_diskledger/keep", "HD_c2,ok,ext4\n");
  EXPECT_EQ(WriteResult("HD_a2"),
            "diskledger: cannot read /tmp/web_diskledger completely; "
            "/tmp/web_diskledger left unchanged; result line for \"HD_a2\" "
            "not recorded\n");
  EXPECT_EQ(CommandLog(), std::vector<std::string>{kRemoveTemp});
  EXPECT_EQ(Read("/tmp/web_diskledger/keep"), "HD_c2,ok,ext4\n");
  EXPECT_FALSE(Exists("/tmp/web_diskledger_temp"));
}

}  // namespace
