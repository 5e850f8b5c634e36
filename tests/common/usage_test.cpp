// The command line around each program's own work: --help, -h and
// --version, refused command lines, and how diagnostics quote what a
// caller passed.
#include "common/usage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/text.h"
#include "tests/support/fixtures.h"
#include "tests/support/sandbox.h"

namespace {

TEST(RequestOfTest, OnlyTheExactTextsAreRequests) {
  struct Case {
    const char* argument;
    Request request;
  } cases[] = {
      {"--help", Request::kHelp},
      {"-h", Request::kHelp},
      {"--version", Request::kVersion},
      {"--helpx", Request::kRun},
      {"-h ", Request::kRun},
      {"--version=1", Request::kRun},
      {"-help", Request::kRun},
      {"--HELP", Request::kRun},
      {"-v", Request::kRun},
      {"", Request::kRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(Request_Of(c.argument), c.request);
  }
}

// Everything a run of any program could touch: a live table and a staging
// copy the commit would publish, format markers, both wait lists, the
// mapping file, an unsorted result list, and a creation list whose backup
// differs from it.
class UsageTest : public Sandbox {
 protected:
  void Populate() override {
    WriteTable(kTypicalTable);
    Write("/tmp/raidtab2web", kRaid5Table);
    Write("/tmp/web_format_dev_sda", "");
    Write("/tmp/web_wait_format_list", "md0,raid1,/dev/sda2,ok,64,0,1\n");
    Write("/tmp/web_wait_format_2ndlist", "/dev/sdc\n");
    Write("/tmp/dsk_mapping", "sda md0\nsdb md1\n");
    Write("/tmp/web_diskledger", "HD_c2,ok,ext4\nHD_a2,ok,ext4\n");
    Write("/tmp/create_raid", "/dev/md0\n/dev/md1\nnull\nnull\n");
    Write("/tmp/create_raid.bak", "/dev/md0\nnull\nnull\nnull\n");
  }
};

// --help, -h and --version answer on standard output with exit status 0,
// in-process and as the real executable, and leave every file below the
// root as it was and run no command (the command log would show in the
// tree). diskledger and mdqueue take the request as their first argument
// whatever follows; volplan and tablecheck only as their one argument.
TEST_F(UsageTest, RequestsAnswerAndTouchNothing) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {"volplan", {"--help"}},
      {"volplan", {"-h"}},
      {"volplan", {"--version"}},
      {"diskledger", {"--help"}},
      {"diskledger", {"-h"}},
      {"diskledger", {"--version"}},
      {"diskledger", {"--help", "x", "y"}},
      {"diskledger", {"-h", "none", "ext4"}},
      {"diskledger", {"--version", "sda2", "ok", "ext4"}},
      {"mdqueue", {"--help"}},
      {"mdqueue", {"-h"}},
      {"mdqueue", {"--version"}},
      {"mdqueue", {"--help", "all"}},
      {"mdqueue", {"-h", "/dev/md2"}},
      {"tablecheck", {"--help"}},
      {"tablecheck", {"-h"}},
      {"tablecheck", {"--version"}},
  };
  std::map<std::string, std::string> helps;  // program -> its --help text
  for (const Case& c : cases) {
    for (bool executable : {false, true}) {
      SCOPED_TRACE(c.program + " " + c.args[0] + " (" +
                   std::to_string(c.args.size()) + " arguments, " +
                   (executable ? "executable" : "in-process") + ")");
      ResetSandbox();
      const std::map<std::string, std::string> before = Tree();
      RunResult run = RunEitherWay(executable, c.program, c.args);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(Tree(), before);
      if (c.args[0] == "--version") {
        EXPECT_EQ(run.out, c.program + " " BAY_STATE_TOOLS_VERSION "\n");
      } else if (helps.count(c.program) == 0) {
        helps[c.program] = run.out;
      } else {
        EXPECT_EQ(run.out, helps[c.program]);
      }
    }
  }

  // Each help starts with the usage line a refused command line shows,
  // fits a terminal, and ends by naming the manual pages.
  for (const auto& [program, help] : helps) {
    SCOPED_TRACE(program);
    // The checker reads its default files when given none: an unknown
    // option is what it refuses.
    RunResult refused =
        Run(program, program == "tablecheck" ? std::vector<std::string>{"-x"}
                                             : std::vector<std::string>{});
    ASSERT_EQ(refused.status, 2);
    const std::vector<std::string> lines = Lines(help);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(program + ": " + lines[0] + "\n" + Help_Hint(program),
              refused.err);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(lines.back(), "See " + program + "(8) and raidtab2web(5).");
  }
}

// volplan takes a request only as its one argument: among eight, "-h" and
// "--version" are texts like any other. (With two arguments the command
// line is refused: tests/volplan/cli_test.cpp.)
TEST_F(UsageTest, VolplanTakesARequestOnlyAsItsOneArgument) {
  RunResult run = Run(
      "volplan", {"raid1", "--version", "2", "2", "-h", "none", "ext4", "0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Read("/etc/raidtab2web"),
            "status,1\nfilesystem,ext4\nnonraid,null,null,null,null\n" +
                Slots("md0,raid1,-h,0,sda2,sdb2,null,null,ext4",
                      "md1,linear,-1,0,sda3,sdb3,null,null,ext4", "", ""));
}

// An over-long text from the command line or an input file is quoted by
// its first 40 characters and its length, so standard error stays short
// however long it is. (A wait-list line is read in pieces of at most 255
// characters.)
TEST_F(UsageTest, DiagnosticsQuoteOverlongTextsShort) {
  const std::string huge(5000, 'x');
  const std::string long_token(200, 't');
  // Token 3 too long for diskledger, token 0 for mdqueue.
  const std::string ledger_entry =
      "md0,raid1,/dev/sda2," + long_token + ",64,0,1";
  const std::string queue_entry =
      "md" + long_token + ",raid1,/dev/sda2,ok,64,0,1";
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string wait_list;
    std::string shown;  // the length the diagnostic gives
  } cases[] = {
      {"volplan: config",
       "volplan",
       {"raid1", "none", huge, "2", "64", "none", "ext4", "0"},
       2,
       "",
       "(5000 characters)"},
      {"volplan: level1 of an update",
       "volplan",
       {huge, "none", "2", "2", "64", "none", "ext4", "1"},
       2,
       "",
       "(5000 characters)"},
      {"volplan: level1 of a repair",
       "volplan",
       {huge, "none", "2", "2", "64", "none", "ext4", "2"},
       2,
       "",
       "(5000 characters)"},
      {"volplan: fs of a fresh table",
       "volplan",
       {"raid1", "none", "2", "2", "64", "none", huge, "0"},
       2,
       "",
       "(5000 characters)"},
      {"diskledger: target",
       "diskledger",
       {huge, "ok", "ext4"},
       2,
       "",
       "(5000 characters)"},
      {"diskledger: second field",
       "diskledger",
       {"sda2", huge, "ext4"},
       2,
       "",
       "(5000 characters)"},
      {"diskledger: a wait-list entry",
       "diskledger",
       {"none", "x", "ext4"},
       0,
       ledger_entry,
       "(227 characters)"},
      {"mdqueue: a wait-list entry",
       "mdqueue",
       {"all"},
       0,
       queue_entry,
       "(228 characters)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSandbox();
    Write("/tmp/web_wait_format_list", c.wait_list + "\n");
    RunResult run = Run(c.program, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    EXPECT_LT(run.err.size(), 300u) << run.err;
  }
}

}  // namespace
