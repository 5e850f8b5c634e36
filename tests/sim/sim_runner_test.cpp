// The simulated appliance against the real one: each command the programs
// run, in the situations a sandbox can hold, performed by the shell with
// the stand-ins of sim/ and the real utilities (through tests/trace/) and
// by SimRunner in-process, must leave the same files, say the same on
// standard error and end with the same status.
#include "sim/sim_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/command_runner.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// One status per command in order; `err` holds the standard error of all the commands together,
// and `tree` the sandbox as the last command left it.
struct Outcomes {
  std::vector<int> statuses;
  std::string err;
  std::map<std::string, std::string> tree;
};

class SimRunnerTest : public Sandbox {
 protected:
  // Runs `commands` (paths in them written "@/tmp/x" for "<root>/tmp/x")
  // through `runner`, standard error caught.
  Outcomes RunAll(CommandRunner& runner,
                  const std::vector<std::string>& commands) {
    Outcomes outcomes;
    CaptureOutput();
    // Taken by value so the '@' replacements do not touch the caller's list.
    for (std::string command : commands) {
      // Every search starts again at the front of the string. For example, with root "/r", "cp
      // @/tmp/a @/tmp/b" becomes "cp /r/tmp/a /r/tmp/b".
      for (std::size_t at = command.find('@'); at != std::string::npos;
           at = command.find('@'))
        command.replace(at, 1, Root());
      // The status is kept raw, in the packed form where exit code 1 shows as 1 << 8, and both
      // runners are compared in that form.
      outcomes.statuses.push_back(runner.Run(command));
    }
    // This ends the capture; the captured standard output is not kept, only the errors.
    CapturedOutput();
    // The root is removed so that the real utilities' messages and the simulated ones match even
    // though their paths held the sandbox root.
    outcomes.err = Unrooted(CapturedErrors());
    outcomes.tree = Tree();
    return outcomes;
  }
};

TEST_F(SimRunnerTest, EachCommandAsTheApplianceDoesIt) {
  struct Case {
    const char* name;
    std::function<void()> lay_out;
    std::vector<std::string> commands;
  };
  // The target is made absolute below the root with At, while `path` is given as a sandbox path.
  auto link = [this](const std::string& target, const std::string& path) {
    fs::create_symlink(target, At(path));
  };
  const std::vector<Case> cases = {
      {"cp: a new file, then over an existing one",
       [&] {
         Write("/tmp/a", "first\n");
         Write("/tmp/c", "an older and longer text\n");
       },
       {"cp @/tmp/a @/tmp/b", "cp @/tmp/a @/tmp/c"}},
      {"cp: no source", [] {}, {"cp @/tmp/none @/tmp/b"}},
      {"cp: a directory as source",
       [&] { MakeDir("/tmp/d"); },
       {"cp @/tmp/d @/tmp/b"}},
      {"cp: into a directory",
       [&] {
         Write("/tmp/a", "x\n");
         MakeDir("/etc/d");
       },
       {"cp @/tmp/a @/etc/d"}},
      {"cp: onto a directory of the same name inside",
       [&] {
         Write("/tmp/a", "x\n");
         MakeDir("/etc/d/a");
       },
       {"cp @/tmp/a @/etc/d"}},
      {"cp: onto a dangling symlink",
       [&] {
         Write("/tmp/a", "x\n");
         link(At("/nowhere"), "/etc/b");
       },
       {"cp @/tmp/a @/etc/b"}},
      {"cp: through a symlink to a file",
       [&] {
         Write("/tmp/a", "x\n");
         Write("/web/target", "old\n");
         link(At("/web/target"), "/etc/b");
       },
       {"cp @/tmp/a @/etc/b"}},
      {"cp: into a missing directory",
       [&] { Write("/tmp/a", "x\n"); },
       {"cp @/tmp/a @/nodir/b"}},
      {"cp: below a file",
       [&] {
         Write("/tmp/a", "x\n");
         Write("/etc/f", "f\n");
       },
       {"cp @/tmp/a @/etc/f/b"}},
      {"cp: a file onto itself",
       [&] { Write("/tmp/a", "x\n"); },
       {"cp @/tmp/a @/tmp/a"}},
      {"mv: a file, into a directory, a missing one",
       [&] {
         Write("/tmp/a", "x\n");
         Write("/tmp/b", "y\n");
         MakeDir("/etc/d");
       },
       {"mv @/tmp/a @/tmp/c", "mv @/tmp/b @/etc/d", "mv @/tmp/a @/tmp/c"}},
      {"mv: onto a directory inside, a directory onto a file",
       [&] {
         Write("/tmp/a", "x\n");
         MakeDir("/etc/d/a");
         MakeDir("/tmp/e");
         Write("/tmp/f", "f\n");
       },
       {"mv @/tmp/a @/etc/d", "mv @/tmp/e @/tmp/f", "mv @/tmp/a @/tmp/a"}},
      {"mv: into a missing directory",
       [&] { Write("/tmp/a", "x\n"); },
       {"mv @/tmp/a @/nodir/b"}},
      {"rm: a file, a directory, a symlink, nothing",
       [&] {
         Write("/tmp/a", "x\n");
         MakeDir("/tmp/d");
         link(At("/nowhere"), "/tmp/l");
       },
       {"rm @/tmp/a", "rm @/tmp/d", "rm @/tmp/l", "rm @/tmp/a"}},
      {"touch: new, existing, a directory",
       [&] {
         Write("/tmp/a", "x\n");
         MakeDir("/tmp/d");
       },
       {"touch @/tmp/n", "touch @/tmp/a", "touch @/tmp/d"}},
      {"touch: in a missing directory, through dangling symlinks",
       [&] {
         link(At("/nowhere/at/all"), "/tmp/l");
         link(At("/web/made"), "/tmp/m");
       },
       {"touch @/nodir/n", "touch @/tmp/l", "touch @/tmp/m"}},
      {"mount and umount: stored files shown, own entries hidden",
       [&] {
         Write("/.sim/flash/mtdblock0/raidtab2web", "stored\n");
         Write("/sys/mtd1/own", "own\n");
         Write("/tmp/a", "new\n");
       },
       {"mount -t minix @/dev/mtdblock0 @/sys/mtd1",
        "cp @/tmp/a @/sys/mtd1/raidtab2web", "sync", "umount @/sys/mtd1"}},
      {"mount: twice, a missing device, no mount point",
       [&] { Write("/sys/mtd2", "a file\n"); },
       {"mount -t minix @/dev/mtdblock0 @/sys/mtd1",
        "mount -t minix @/dev/mtdblock0 @/sys/mtd1",
        "mount -t minix @/dev/mtdblock7 @/sys/mtd1",
        "mount -t minix @/dev/mtdblock1 @/sys/mtd2", "umount @/sys/mtd1",
        "umount @/sys/mtd1", "umount @/sys/mtd2"}},
      {"mount: other forms",
       [] {},
       {"mount @/dev/mtdblock0 @/sys/mtd1", "umount"}},
      {"mount: a partition without a filesystem",
       [&] {
         LoseFilesystem(1);
         Write("/sys/mtd2/own", "own\n");
       },
       {"mount -t minix @/dev/mtdblock1 @/sys/mtd2", "umount @/sys/mtd2"}},
      {"probe_bays", [&] { SetBays("bd"); }, {"probe_bays"}},
      {"probe_bays without bays", [] {}, {"probe_bays"}},
      {"failures asked for",
       [&] {
         for (const char* command : {"cp", "mv", "rm", "touch", "mount",
                                     "umount", "sync", "probe_bays"})
           MakeCommandFail(command);
         Write("/tmp/a", "x\n");
         SetBays("a");
       },
       {"cp @/tmp/a @/tmp/b", "mv @/tmp/a @/tmp/b", "rm @/tmp/a",
        "touch @/tmp/n", "mount -t minix @/dev/mtdblock0 @/sys/mtd1",
        "umount @/sys/mtd1", "sync", "probe_bays"}},
      {"failures asked for the second call only",
       [&] {
         for (const char* command : {"cp", "touch", "mount", "umount"})
           MakeCommandFail(command, 2);
         Write("/tmp/a", "x\n");
       },
       {"cp @/tmp/a @/tmp/b", "cp @/tmp/a @/tmp/c", "cp @/tmp/a @/tmp/d",
        "touch @/tmp/n", "touch @/tmp/o",
        "mount -t minix @/dev/mtdblock0 @/sys/mtd1",
        "mount -t minix @/dev/mtdblock1 @/sys/mtd2", "umount @/sys/mtd1",
        "umount @/sys/mtd1", "mount -t minix @/dev/mtdblock1 @/sys/mtd2",
        "umount @/sys/mtd2"}},
  };
  // Each case runs twice from a fresh reset and the same layout: first through the shell, then
  // through the fixture's SimRunner.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    c.lay_out();
    SystemRunner appliance;
    Outcomes real = RunAll(appliance, c.commands);
    ResetSandbox();
    c.lay_out();
    Outcomes simulated = RunAll(Runner(), c.commands);
    // The statuses, the error text and the whole tree must match; the simulated side is listed
    // first in each check.
    EXPECT_EQ(simulated.statuses, real.statuses);
    EXPECT_EQ(simulated.err, real.err);
    EXPECT_EQ(simulated.tree, real.tree);
  }
}

TEST_F(SimRunnerTest, RecordsCommandsAndFailsTheNthCall) {
  Write("/tmp/a", "x\n");
  // Failures are counted per command name, so only the second cp fails and sync does not count
  // toward it.
  Runner().Make_Fail("cp", 2);
  CaptureOutput();
  EXPECT_EQ(Runner().Run("cp " + At("/tmp/a") + " " + At("/tmp/b")), 0);
  // 1 << 8 is the packed status of an exit with code 1.
  EXPECT_EQ(Runner().Run("cp " + At("/tmp/a") + " " + At("/tmp/c")), 1 << 8);
  EXPECT_EQ(Runner().Run("cp " + At("/tmp/a") + " " + At("/tmp/d")), 0);
  EXPECT_EQ(Runner().Run("sync"), 0);
  CapturedOutput();
  EXPECT_EQ(CapturedErrors(), "cp: simulated failure\n");
  EXPECT_TRUE(Exists("/tmp/b"));
  // The failed call leaves no destination file, while the calls before and after it do.
  EXPECT_FALSE(Exists("/tmp/c"));
  EXPECT_TRUE(Exists("/tmp/d"));
  // Commands() records each command exactly as it was run, with the root in its paths; the command
  // log below holds the same commands without the root.
  EXPECT_EQ(Runner().Commands(),
            (std::vector<std::string>{"cp " + At("/tmp/a") + " " + At("/tmp/b"),
                                      "cp " + At("/tmp/a") + " " + At("/tmp/c"),
                                      "cp " + At("/tmp/a") + " " + At("/tmp/d"),
                                      "sync"}));
  EXPECT_EQ(CommandLog(),
            (std::vector<std::string>{"cp /tmp/a /tmp/b", "cp /tmp/a /tmp/c",
                                      "cp /tmp/a /tmp/d", "sync"}));
}

// A copy onto a destination with `bytes` left stops part-way, leaving the
// partial file, as cp does on a full filesystem.
TEST_F(SimRunnerTest, CopyStopsWhereTheBytesRunOut) {
  const std::string text(100000, 'x');
  Write("/tmp/a", text);
  // After 70000 of the 100000 bytes the copy runs out of room.
  Runner().Limit_Copy_Bytes(70000);
  CaptureOutput();
  EXPECT_EQ(Runner().Run("cp " + At("/tmp/a") + " " + At("/tmp/b")), 1 << 8);
  CapturedOutput();
  EXPECT_EQ(Unrooted(CapturedErrors()),
            "cp: error writing '/tmp/b': No space left on device\n");
  // The partial file holds exactly the first 70000 bytes of the source.
  EXPECT_EQ(Read("/tmp/b"), text.substr(0, 70000));
}

// Waits pass at once, and the holder of the flash write lock lets go after
// as many as .sim/lock_held_for says.
TEST_F(SimRunnerTest, WaitsPassWithoutSleepingAndReleaseTheLock) {
  HoldLockFor(3);
  for (int wait = 1; wait <= 4; ++wait) {
    Runner().Sleep(1);
    // The lock holds for the first two waits and is gone from the third on. For example, at wait 3
    // the check 3 < 3 is false, so the file must be absent.
    EXPECT_EQ(Exists("/tmp/write_mtd"), wait < 3) << "after wait " << wait;
  }
  // Four one-second waits add up to four seconds, even though none of them actually slept.
  EXPECT_EQ(Runner().Seconds_Waited(), 4u);
  // Each wait is logged as its own "sleep 1" entry.
  EXPECT_EQ(Waits(), std::vector<std::string>(4, "sleep 1"));
}

}  // namespace
