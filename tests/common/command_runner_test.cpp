// The appliance's command runner: commands through the shell, in order
// with the program's output.
#include "common/command_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/support/sandbox.h"

using SystemRunnerTest = Sandbox;

TEST_F(SystemRunnerTest, RunsCommandsAndReportsStatusLikeSystem) {
  const std::string tmp = At("/tmp");
  struct Case {
    const char* name;
    std::string command;
    int status;  // as system() returns it
  } cases[] = {
      {"plain command found on PATH", "touch " + tmp + "/plain", 0},
      {"plain command with blanks around", "  touch   " + tmp + "/spaced  ", 0},
      {"plain command that fails", "false", 1 << 8},
      {"command not on PATH", "no_such_command_here", 127 << 8},
      {"redirection goes through the shell",
       "echo one,two > " + tmp + "/redirected", 0},
      {"quoting goes through the shell", "touch '" + tmp + "/a b'", 0},
      {"exit status through the shell", "exit 3", 3 << 8},
      {"shell builtin goes to the shell", "cd " + tmp, 0},
  };
  SystemRunner runner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runner.Run(c.command), c.status);
  }
  EXPECT_TRUE(Exists("/tmp/plain"));
  EXPECT_TRUE(Exists("/tmp/spaced"));
  EXPECT_EQ(Read("/tmp/redirected"), "one,two\n");
  EXPECT_TRUE(Exists("/tmp/a b"));
  // The commands were found on PATH (the traced touch logs itself), each
  // with its words as the shell split them.
  EXPECT_EQ(CommandLog(),
            (std::vector<std::string>{"touch /tmp/plain", "touch /tmp/spaced",
                                      "touch /tmp/a b"}));
}

TEST_F(SystemRunnerTest, CommandOutputFollowsEarlierOutput) {
  SystemRunner runner;
  CaptureOutput();
  std::fputs("before\n", stdout);
  runner.Run("echo during");
  std::fputs("after\n", stdout);
  // The command writes to the real standard output, which the capture
  // holds as well; the program's own text comes first.
  EXPECT_EQ(CapturedOutput(), "before\nduring\nafter\n");
}
