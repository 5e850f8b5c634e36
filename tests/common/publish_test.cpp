// The one publishing path: staging a new version completely, copying or
// moving it over the published file, writing in place, carrying lines
// over whole -- and the failure messages it owns.
#include "common/publish.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/report.h"
#include "tests/support/sandbox.h"

namespace {

// Populate sets the program name to "prog", the prefix that every expected failure message below
// begins with.
class PublishTest : public Sandbox {
 protected:
  void Populate() override { Set_Program_Name("prog"); }
  // A publication of /tmp/new over /etc/list, by their sandbox paths.
  Publication Change(bool regular_staging_only = false) {
    // The paths live in members so that the c_str() pointers handed to the Publication point at
    // strings that outlive this call.
    staging_ = At("/tmp/new");
    published_ = At("/etc/list");
    // Fields in order: the staging path, the published path, the text that ends each failure
    // message ("item not kept"), a null pointer, and whether only a regular file may stand at the
    // staging path.
    return {staging_.c_str(), published_.c_str(), "item not kept", nullptr,
            regular_staging_only};
  }
  // No staging path, so the new version is written straight into the published file, as the
  // in-place cases below expect.
  Publication In_Place() {
    published_ = At("/etc/list");
    return {nullptr, published_.c_str(), "item not kept"};
  }

  std::string staging_;
  std::string published_;
};

TEST_F(PublishTest, CarriedLinesStayWholeAndCopiedOver) {
  // 600 characters is longer than a 255-character reader piece, so this line is carried whole only
  // if Carry_Lines hands out whole lines.
  const std::string long_line = std::string(600, 'k') + "\n";
  // The zero byte comes before "key", so Seen_In_Line does not find the key here and the line is
  // carried over unchanged, zero byte and all.
  const std::string zero_line("a\0key\n", 6);
  WriteTable("unused\n");
  Write("/etc/list", "first\n" + long_line + zero_line + "key,old\nlast");
  LineReader source(At("/etc/list").c_str());
  NewVersion version(Change());
  // Only "key,old\n" has "key" in its first piece before any zero byte; it becomes "key,new\n",
  // while "last" keeps its missing line end.
  version.Carry_Lines(source, [](const std::string& line) {
    return Seen_In_Line(line, "key") ? std::string_view("key,new\n")
                                     : std::string_view(line);
  });
  EXPECT_EQ(version.Finish(), Outcome::kDone);
  const std::string expected =
      "first\n" + long_line + zero_line + "key,new\nlast";
  EXPECT_EQ(Read("/tmp/new"), expected);
  // The copy runs cp from staging to the published path, and the staging file stays until
  // Remove_Staging runs rm; the command log shows both.
  EXPECT_EQ(Copy_Over(Runner(), Change()), Outcome::kDone);
  EXPECT_EQ(Read("/etc/list"), expected);
  Remove_Staging(Runner(), Change());
  EXPECT_FALSE(Exists("/tmp/new"));
  EXPECT_EQ(CommandLog(),
            (std::vector<std::string>{"cp /tmp/new /etc/list", "rm /tmp/new"}));
}

// Every way a new version can fail, with the message it gives; nothing
// published changes and no partial staging file is left.
TEST_F(PublishTest, NewVersionsThatCannotBeWrittenAreDropped) {
  struct Case {
    const char* name;
    std::function<void()> lay_out;
    bool in_place;
    bool regular_staging_only;
    std::string message;
    // Whether anything still stands at the staging path after the failure: the directory or the
    // symlink that the case laid out.
    bool staging_left;  // something stays at the staging path
  };
  const std::vector<Case> cases = {
      {"staging path is a directory", [this] { MakeDir("/tmp/new"); }, false,
       false,
       "prog: cannot create /tmp/new: Is a directory; /etc/list left "
       "unchanged; item not kept\n",
       true},
      {"staging file takes no byte",
       [this] { std::filesystem::create_symlink("/dev/full", At("/tmp/new")); },
       false, false,
       "prog: cannot write /tmp/new completely; /etc/list left unchanged; "
       "item not kept\n",
       false},
      {"only a regular file may stand at the staging path",
       [this] { std::filesystem::create_symlink("/dev/full", At("/tmp/new")); },
       false, true,
       "prog: cannot create /tmp/new: something other than a regular file "
       "stands there; /etc/list left unchanged; item not kept\n",
       true},
      {"written in place: gets its earlier text back",
       [this] {
         // The published file becomes a symlink to /dev/full, which takes no bytes, so writing in
         // place fails and the earlier text has to come back.
         std::filesystem::remove(At("/etc/list"));
         std::filesystem::create_symlink("/dev/full", At("/etc/list"));
       },
       true, false,
       "prog: cannot write /etc/list completely; /etc/list left as it was; "
       "item not kept\n",
       false},
      {"written in place in a missing directory",
       [this] { std::filesystem::remove_all(At("/etc")); }, true, false,
       "prog: cannot create /etc/list: No such file or directory; item not "
       "kept\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh sandbox holding only "old\n" at /etc/list, plus whatever its
    // lay_out adds.
    ResetSandbox();
    Write("/etc/list", "old\n");
    c.lay_out();
    // Snapshot taken after the layout; the in-place cases must leave the whole tree exactly as in
    // this snapshot.
    const std::map<std::string, std::string> before = Tree();
    CaptureOutput();
    {
      // The inner scope ends the NewVersion before the messages are checked, so anything done when
      // it is destroyed has already happened.
      NewVersion version(c.in_place ? In_Place()
                                    : Change(c.regular_staging_only));
      version.Write(std::string(10000, 'n'));
      EXPECT_EQ(version.Finish(), Outcome::kFailed);
    }
    CapturedOutput();
    EXPECT_EQ(Unrooted(CapturedErrors()), c.message);
    // A staged failure never touches the published file; whether the staging path is still
    // occupied depends on the case.
    if (!c.in_place) {
      EXPECT_EQ(Read("/etc/list"), "old\n");
      EXPECT_EQ(Exists("/tmp/new"), c.staging_left);
    } else {
      EXPECT_EQ(Tree(), before) << "the published file as it was";
    }
  }
}

TEST_F(PublishTest, UnreadSourceDropsTheNewVersion) {
  Write("/etc/list", "old\n");
  MakeDir("/tmp/dir");
  // A directory as the source is a read failure for LineReader, so Finish drops the version and
  // removes the staging file.
  LineReader source(At("/tmp/dir").c_str());
  NewVersion version(Change());
  version.Carry_Lines(
      source, [](const std::string& line) { return std::string_view(line); });
  CaptureOutput();
  EXPECT_EQ(version.Finish(), Outcome::kFailed);
  CapturedOutput();
  EXPECT_EQ(Unrooted(CapturedErrors()),
            "prog: cannot read /tmp/dir completely; /etc/list left "
            "unchanged; item not kept\n");
  EXPECT_FALSE(Exists("/tmp/new"));
}

// A copy that stops part-way (the destination full) is undone: the
// published file gets its earlier text back, or is removed again when the
// copy created it.
TEST_F(PublishTest, CopyThatStopsPartWayIsUndone) {
  // 50000 bytes against a copy limit of 20000 makes cp stop part-way with "No space left on
  // device".
  const std::string text(50000, 'n');
  // Run once over an existing published file, which must get "old\n" back, and once as a first
  // publication, which must leave no file.
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over a published file" : "a first publication");
    ResetSandbox();
    if (existed) Write("/etc/list", "old\n");
    Write("/tmp/new", text);
    Runner().Limit_Copy_Bytes(20000);
    CaptureOutput();
    EXPECT_EQ(Copy_Over(Runner(), Change()), Outcome::kFailed);
    CapturedOutput();
    EXPECT_EQ(Unrooted(CapturedErrors()),
              "cp: error writing '/etc/list': No space left on device\n"
              "prog: cannot copy /tmp/new over /etc/list completely; "
              "/etc/list left as it was; item not kept\n");
    // Read gives nullopt for a missing file.
    EXPECT_EQ(Read("/etc/list"),
              existed ? std::optional<std::string>("old\n") : std::nullopt);
    EXPECT_EQ(Exists("/etc/list"), existed);
  }
}

// With no staging file, cp prints its own error, but Copy_Over still returns kDone, adds no
// message of its own, and the published file keeps its text.
TEST_F(PublishTest, CopyWithoutStagingFileFailsOnItsOwn) {
  Write("/etc/list", "old\n");
  CaptureOutput();
  EXPECT_EQ(Copy_Over(Runner(), Change()), Outcome::kDone);
  CapturedOutput();
  EXPECT_EQ(Unrooted(CapturedErrors()),
            "cp: cannot stat '/tmp/new': No such file or directory\n");
  EXPECT_EQ(Read("/etc/list"), "old\n");
}

TEST_F(PublishTest, FailedMoveIsReported) {
  Write("/etc/list", "old\n");
  Write("/tmp/new", "new\n");
  // Makes mv print "simulated failure" and fail, so Move_Over has to report the failure and leave
  // the published file alone.
  MakeCommandFail("mv");
  CaptureOutput();
  EXPECT_EQ(Move_Over(Runner(), Change()), Outcome::kFailed);
  CapturedOutput();
  EXPECT_EQ(Unrooted(CapturedErrors()),
            "mv: simulated failure\n"
            "prog: cannot move /tmp/new to /etc/list; /etc/list left as it "
            "was; item not kept\n");
  EXPECT_EQ(Read("/etc/list"), "old\n");
}

}  // namespace
