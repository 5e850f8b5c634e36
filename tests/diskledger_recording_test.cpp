// Mapping names to bays, the presence test and appending a result line.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/report.h"
#include "diskledger/mapping.h"
#include "diskledger/result_list.h"
#include "tests/support/sandbox.h"

namespace {

// The copy-then-remove pair that Write_File is expected to log whenever it appends through the
// temporary list.
const char kCopyTempToList[] =
    "cp /tmp/web_diskledger_temp /tmp/web_diskledger";
const char kRemoveTemp[] = "rm /tmp/web_diskledger_temp";

class RecordingTest : public Sandbox {
 protected:
  // The sandbox is set up first and the program name afterwards, so messages on standard error
  // begin with "diskledger: ".
  void SetUp() override {
    Sandbox::SetUp();
    Set_Program_Name("diskledger");
  }
  // Get_Mapping_Info rewrites its argument in place; the rewritten copy is returned.
  std::string Mapped(std::string name) {
    Get_Mapping_Info(name);
    return name;
  }
  // Check_File also answers in place: "0" if any raw line contains the key, "1" otherwise,
  // including when there is no list.
  std::string Present(std::string key) {
    Check_File(key);
    return key;
  }
  // Runs Write_File, returning its own diagnostics on standard error
  // (the shell commands' complaints, worded by the system's utilities, are
  // left out; `complaints` tells whether there were any).
  std::string WriteResult(std::string_view name, bool* complaints = nullptr) {
    ::testing::internal::CaptureStderr();
    // Only standard error is captured around this call. Each name is recorded with "ok" and
    // "ext4", giving lines such as "HD_a2,ok,ext4".
    Write_File(name, "ok", "ext4");
    std::istringstream err(
        Unrooted(::testing::internal::GetCapturedStderr()));
    std::string own;
    bool other = false;
    // Lines beginning with "diskledger: " are kept as the program's own; anything else only marks
    // that a command complained.
    for (std::string line; std::getline(err, line);) {
      if (line.rfind("diskledger: ", 0) == 0)
        own += line + "\n";
      else
        other = true;
    }
    if (complaints != nullptr) *complaints = other;
    return own;
  }
};

TEST_F(RecordingTest, MappingTurnsNamesIntoBayLabels) {
  Write("/tmp/dsk_mapping",
        "sda2 md0\n"
        "sdb2 md1\n"
        "sdc2 md2\n"
        "sdd2\n"
        "sde2 md3\n");
  struct Case {
    const char* name;
    const char* mapped;
  };
  const Case cases[] = {
      {"/dev/sdb2", "HD_b2"},   // device path: looked up by its last element
      {"sdb2", "HD_b2"},        // a name: looked up whole
      {"dev/sdc2", "HD_c2"},    // "dev/" anywhere makes a device path
      {"/mnt/sdc2", "/mnt/sdc2"},  // no "dev/": the whole text is the key
      {"md0", "HD_a2"},
      {"md2", "HD_c2"},
      {"/dev/sdd2", "HD_d2"},
      {"sd", "HD_a2"},          // substring: the first line containing it
      {"md3", "md3"},           // first found on line 5: no bay
      {"/dev/sde2", "/dev/sde2"},
      {"md9", "md9"},
      {"MD0", "MD0"},           // case matters
      {"", "HD_a2"},            // the empty key is in every line
      {"/dev/", "HD_a2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Mapped(c.name), c.mapped);
  }
}

TEST_F(RecordingTest, MappingCountsPiecesAndCleansLineEnds) {
  // A 300-character first line counts as lines 1 and 2; "md1" is cut off
  // its line by the carriage return before it.
  Write("/tmp/dsk_mapping", std::string(300, 'x') + "\n" +
                                "sda2\r\n"
                                "sdb2\rmd1\n"
                                "md1\n");
  EXPECT_EQ(Mapped("sda2"), "HD_c2");
  EXPECT_EQ(Mapped("sdb2"), "HD_d2");
  EXPECT_EQ(Mapped("md1"), "md1") << "found on line 5";
}

// The missing-file message goes to standard output, with a blank before the colon, and the name
// comes back unchanged.
TEST_F(RecordingTest, MissingMappingFileSaysSoAndLeavesTheName) {
  CaptureOutput();
  std::string name = Mapped("/dev/sda2");
  EXPECT_EQ(Unrooted(CapturedOutput()),
            "/tmp/dsk_mapping :No such file or directory\n");
  EXPECT_EQ(name, "/dev/sda2");
}

TEST_F(RecordingTest, PresenceIsASubstringTestOnRawLines) {
  EXPECT_EQ(Present("HD_a2"), "1") << "no list: nothing is present";
  Write("/tmp/web_diskledger",
        "HD_a2,ok,ext4\n"
        "HD_c2,HD_b2x,ext4\n");
  // Matching works on raw substrings: "HD_b2" is found inside "HD_b2x", and "ext4\n" is found
  // because line ends are kept.
  EXPECT_EQ(Present("HD_a2"), "0");
  EXPECT_EQ(Present("HD_b2"), "0") << "inside another line's field";
  EXPECT_EQ(Present("HD_d2"), "1");
  EXPECT_EQ(Present("ext4\n"), "0") << "line ends are part of the lines";
  EXPECT_EQ(Present(""), "0");
}

TEST_F(RecordingTest, FirstResultCreatesTheListDirectly) {
  bool complaints = false;
  EXPECT_EQ(WriteResult("HD_b2", &complaints), "");
  // The first result goes straight into the list; the cp and rm are still run and complain that no
  // temporary list exists.
  EXPECT_TRUE(complaints) << "the copy and remove find no temporary list";
  EXPECT_EQ(Read("/tmp/web_diskledger"), "HD_b2,ok,ext4\n");
  EXPECT_EQ(CommandLog(),
            (std::vector<std::string>{kCopyTempToList, kRemoveTemp}));
  EXPECT_FALSE(Exists("/tmp/web_diskledger_temp"));
}

TEST_F(RecordingTest, LaterResultIsAppendedThroughTheTemporaryList) {
  const std::string before =
      "HD_c2,ok,ext4\n" + std::string(300, 'y') + "\nodd line\r\n";
  Write("/tmp/web_diskledger", before);
  EXPECT_EQ(WriteResult("HD_a2"), "");
  EXPECT_EQ(Read("/tmp/web_diskledger"), before + "HD_a2,ok,ext4\n");
  EXPECT_EQ(CommandLog(),
            (std::vector<std::string>{kCopyTempToList, kRemoveTemp}));
  EXPECT_FALSE(Exists("/tmp/web_diskledger_temp"));
}

TEST_F(RecordingTest, PresentNameWritesNothingAndRunsNoCommand) {
  Write("/tmp/web_diskledger", "HD_c2,ok,ext4\n");
  // A name already present in the list stops the append before any command runs.
  EXPECT_EQ(WriteResult("HD_c2"), "");
  EXPECT_EQ(Read("/tmp/web_diskledger"), "HD_c2,ok,ext4\n");
  EXPECT_EQ(CommandLog(), std::vector<std::string>{});
}

TEST_F(RecordingTest, IncompleteTemporaryListIsNeverCopiedOverTheList) {
  struct Case {
    const char* what;
    bool full_device;  // else a directory stands in the way
    const char* message;
  };
  const Case cases[] = {
      {"temporary list cannot be written completely",
       true,
       "diskledger: cannot write /tmp/web_diskledger_temp completely; "
       "/tmp/web_diskledger left unchanged; result line for \"HD_a2\" not "
       "recorded\n"},
      {"temporary list cannot be created",
       false,
       "diskledger: cannot create /tmp/web_diskledger_temp; result line for "
       "\"HD_a2\" not recorded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Write("/tmp/web_diskledger", "HD_c2,ok,ext4\n");
    // A /dev/full symlink makes writes to the temporary list fail for lack of space; otherwise a
    // directory blocks its creation.
    if (c.full_device)
      std::filesystem::create_symlink("/dev/full",
                                      At("/tmp/web_diskledger_temp"));
    else
      MakeDir("/tmp/web_diskledger_temp");
    EXPECT_EQ(WriteResult("HD_a2"), c.message);
    EXPECT_EQ(Read("/tmp/web_diskledger"), "HD_c2,ok,ext4\n");
    // Only the rm appears in the log, so an incomplete temporary list never replaces the list.
    EXPECT_EQ(CommandLog(), std::vector<std::string>{kRemoveTemp})
        << "no copy over the list";
  }
  // Checked after the loop, so this reflects the directory case, which ran last.
  EXPECT_TRUE(Exists("/tmp/web_diskledger_temp"))
      << "a directory in the way is not removed";
}

TEST_F(RecordingTest, UnreadableListIsNotReplaced) {
  // Opening this directory succeeds but reading it fails, so the read of the list stops part way
  // and the file inside is left as it was.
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
