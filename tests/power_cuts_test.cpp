// Power cuts during volplan's commit on the simulated appliance, command by
// command (the model: tests/support/power_cuts.h). A single cut must leave
// a complete table on one flash partition, the earlier one or the new one.
// Two cuts in a row, the second in the next commit, can leave none; the
// boot script of tablecheck(8), run before the next commit, closes that
// window. Each test prints its table of outcomes (ctest -V shows it).
#include "tests/support/power_cuts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tablecheck/table_format.h"
#include "tests/support/fixtures.h"

namespace {

// The tables: committed before the first commit, by it, by the next.
const std::string& kEarlier = kTypicalTable;
const std::string& kNew = kRaid5Table;
const std::string& kNext = kTwoPairTable;

// What a partition holds, in the words of the tables: "earlier", "new",
// "next" for a complete table (tablecheck's judgement) that the commits
// wrote, "other" for any other complete table, "partial" for a file that
// is no complete table, "missing" for no file, "no fs" for no filesystem.
std::string Kind_Of(const FlashState& state) {
  if (!state.filesystem) return "no fs";
  if (!state.table) return "missing";
  if (!Table_Text_Problem(*state.table).empty()) return "partial";
  if (*state.table == kEarlier) return "earlier";
  if (*state.table == kNew) return "new";
  if (*state.table == kNext) return "next";
  return "other";
}

// The kinds a partition may hold, in a fixed order.
std::string Kinds(const std::set<FlashState>& states) {
  std::string text;
  for (const char* kind :
       {"earlier", "new", "next", "other", "partial", "missing", "no fs"})
    for (const FlashState& state : states)
      if (Kind_Of(state) == kind) {
        text += (text.empty() ? "" : ", ") + std::string(kind);
        break;
      }
  return text;
}

// Whether every state the cut can leave has a complete table, from
// `allowed`, on one partition at least.
bool Leaves_A_Complete_Table(const CutOutcome& cut,
                             const std::set<std::string>& allowed) {
  for (const FlashState& first : cut.possible[0])
    for (const FlashState& second : cut.possible[1])
      if (!allowed.count(Kind_Of(first)) && !allowed.count(Kind_Of(second)))
        return false;
  return true;
}

// The row a cut point belongs to: its command number, with "'" for the
// cuts inside the command ("4'").
std::string Row_Id(const CutPoint& point) {
  return std::to_string(Command_Number(point)) + (point.inside ? "'" : "");
}

std::string Row_Label(const CutPoint& point) {
  const std::size_t command = Command_Number(point);
  if (command == 0) return "-";
  return (point.inside ? "inside " : "") + kCommitCommands[command - 1];
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// One row per command, and one for the cuts inside each command that
// writes flash: what each partition may hold, and whether one complete
// table is left.
std::string Outcome_Table(const std::vector<CutOutcome>& outcomes,
                          const std::set<std::string>& allowed) {
  std::string table = Padded("cut", 5) +
                      Padded("after command, or inside it", 52) +
                      Padded("/dev/mtdblock0", 30) +
                      Padded("/dev/mtdblock1", 30) + "complete\n";
  for (std::size_t i = 0; i < outcomes.size();) {
    const std::string id = Row_Id(outcomes[i].point);
    CutOutcome row = outcomes[i];
    bool holds = true;
    for (; i < outcomes.size() && Row_Id(outcomes[i].point) == id; ++i) {
      holds = holds && Leaves_A_Complete_Table(outcomes[i], allowed);
      for (int p = 0; p < 2; ++p)
        row.possible[p].insert(outcomes[i].possible[p].begin(),
                               outcomes[i].possible[p].end());
    }
    table += Padded(id, 5) + Padded(Row_Label(row.point), 52) +
             Padded(Kinds(row.possible[0]), 30) +
             Padded(Kinds(row.possible[1]), 30) + (holds ? "yes" : "NO") + "\n";
  }
  return table;
}

class PowerCutTest : public PowerCutSandbox {
 protected:
  // Two cuts in a row: the first in a commit from the earlier table, the
  // second in the next commit, which starts on what the first left after
  // a boot (the live table and /tmp lost), with `boot_script` after the
  // boot script of tablecheck(8) too.
  struct TwoCuts {
    std::vector<std::string> rows;  // the row ids, in order
    // The pairs of rows (first cut, second cut) where some cut points and
    // some states they leave give no complete table on either partition.
    std::set<std::pair<std::string, std::string>> windows;
    int pairs = 0;           // pairs of cut points
    int window_pairs = 0;    // of them, those that can leave no table
    std::size_t starts = 0;  // flash states the next commit started on
    std::set<std::string> start_kinds;  // their kinds, "new | partial"
  };
  TwoCuts Cut_Twice(bool boot_script);
};

PowerCutTest::TwoCuts PowerCutTest::Cut_Twice(bool boot_script) {
  const std::vector<CutOutcome> first = Cut_Commit(
      {FlashState{true, kEarlier}, FlashState{true, kEarlier}}, kNew);
  std::map<FlashStates, FlashStates> booted;  // what a cut left -> start
  std::map<FlashStates, std::vector<CutOutcome>> next;  // start -> cuts
  for (const CutOutcome& cut : first)
    for (const FlashState& a : cut.possible[0])
      for (const FlashState& b : cut.possible[1]) {
        const FlashStates left = {a, b};
        if (!booted.count(left)) booted[left] = Boot(left, boot_script);
        if (!next.count(booted[left]))
          next[booted[left]] = Cut_Commit(booted[left], kNext);
      }

  TwoCuts result;
  result.starts = next.size();
  for (const auto& [start, cuts] : next)
    result.start_kinds.insert(Kind_Of(start[0]) + " | " + Kind_Of(start[1]));
  const std::vector<CutOutcome>& any_next = next.begin()->second;
  for (const CutOutcome& cut : first) {
    if (result.rows.empty() || result.rows.back() != Row_Id(cut.point))
      result.rows.push_back(Row_Id(cut.point));
    for (std::size_t j = 0; j < any_next.size(); ++j) {
      bool window = false;
      for (const FlashState& a : cut.possible[0])
        for (const FlashState& b : cut.possible[1]) {
          const CutOutcome& second = next[booted[{a, b}]][j];
          window = window ||
                   !Leaves_A_Complete_Table(second, {"earlier", "new", "next"});
          for (int p = 0; p < 2; ++p)
            for (const FlashState& state : second.possible[p])
              EXPECT_NE(Kind_Of(state), "other");
        }
      ++result.pairs;
      if (!window) continue;
      ++result.window_pairs;
      result.windows.insert({Row_Id(cut.point), Row_Id(any_next[j].point)});
    }
  }
  return result;
}

// A matrix of the rows of both cuts: "X" where two cuts can leave no
// complete table.
std::string Window_Matrix(
    const std::vector<std::string>& rows,
    const std::set<std::pair<std::string, std::string>>& windows) {
  std::string matrix = Padded("first\\second", 13);
  for (const std::string& second : rows) matrix += " " + Padded(second, 3);
  matrix += "\n";
  for (const std::string& first : rows) {
    matrix += Padded(first, 13);
    for (const std::string& second : rows)
      matrix += windows.count({first, second}) ? " X  " : " .  ";
    matrix += "\n";
  }
  // No blanks at the ends of the lines.
  for (std::size_t at; (at = matrix.find(" \n")) != std::string::npos;)
    matrix.erase(at, 1);
  return matrix;
}

// Every cut of one commit, from the earlier table on both partitions.
TEST_F(PowerCutTest, EachCutLeavesTheEarlierOrTheNewTable) {
  const std::vector<CutOutcome> outcomes = Cut_Commit(
      {FlashState{true, kEarlier}, FlashState{true, kEarlier}}, kNew);
  const std::string table = Outcome_Table(outcomes, {"earlier", "new"});
  std::printf(
      "One power cut in a commit, after a command or inside it (4', 8': the "
      "cp cut before its first byte, half-way, before its last line; 6', "
      "10': the umount writing the superblock back):\n%s",
      table.c_str());
  // clang-format off
  EXPECT_EQ(table,
"cut  after command, or inside it                         /dev/mtdblock0                /dev/mtdblock1                complete\n"
"0    -                                                   earlier                       earlier                       yes\n"
"1    touch /tmp/write_mtd                                earlier                       earlier                       yes\n"
"2    cp /tmp/raidtab2web /etc/raidtab2web                earlier                       earlier                       yes\n"
"3    mount -t minix /dev/mtdblock0 /sys/mtd1             earlier, no fs                earlier                       yes\n"
"4'   inside cp /tmp/raidtab2web /sys/mtd1/raidtab2web    earlier, partial, no fs       earlier                       yes\n"
"4    cp /tmp/raidtab2web /sys/mtd1/raidtab2web           earlier, new, partial, no fs  earlier                       yes\n"
"5    sync                                                new                           earlier                       yes\n"
"6'   inside umount /sys/mtd1                             new, no fs                    earlier                       yes\n"
"6    umount /sys/mtd1                                    new                           earlier                       yes\n"
"7    mount -t minix /dev/mtdblock1 /sys/mtd2             new                           earlier, no fs                yes\n"
"8'   inside cp /tmp/raidtab2web /sys/mtd2/raidtab2web    new                           earlier, partial, no fs       yes\n"
"8    cp /tmp/raidtab2web /sys/mtd2/raidtab2web           new                           earlier, new, partial, no fs  yes\n"
"9    sync                                                new                           new                           yes\n"
"10'  inside umount /sys/mtd2                             new                           new, no fs                    yes\n"
"10   umount /sys/mtd2                                    new                           new                           yes\n"
"11   rm /tmp/raidtab2web                                 new                           new                           yes\n"
"12   rm /tmp/write_mtd                                   new                           new                           yes\n");
  // clang-format on
  for (const CutOutcome& cut : outcomes) {
    SCOPED_TRACE(Row_Id(cut.point) + " " + Row_Label(cut.point) + ", " +
                 std::to_string(cut.point.bytes) + " bytes copied");
    EXPECT_TRUE(Leaves_A_Complete_Table(cut, {"earlier", "new"}));
  }
  // The ends: nothing written yet, and both partitions written.
  EXPECT_EQ(Kinds(outcomes.front().possible[0]), "earlier");
  EXPECT_EQ(Kinds(outcomes.front().possible[1]), "earlier");
  EXPECT_EQ(Kinds(outcomes.back().possible[0]), "new");
  EXPECT_EQ(Kinds(outcomes.back().possible[1]), "new");
}

// Two cuts in a row can leave no complete table: the first while the
// second partition is written, the second while the next commit writes
// the first. The boot script, run before the next commit, closes that
// window for the same cuts.
TEST_F(PowerCutTest, TwoCutsInARowAndTheBootScript) {
  for (bool boot_script : {false, true}) {
    SCOPED_TRACE(boot_script ? "with the boot script" : "without");
    const TwoCuts cuts = Cut_Twice(boot_script);
    std::printf(
        "Two power cuts in a row, %s: %d of %d pairs of cut points can "
        "leave no complete table (X: first cut's row, second cut's "
        "column); the next commit started on %zu different flash states\n%s",
        boot_script ? "the boot script of tablecheck(8) between them"
                    : "nothing between them",
        cuts.window_pairs, cuts.pairs, cuts.starts,
        Window_Matrix(cuts.rows, cuts.windows).c_str());
    std::set<std::pair<std::string, std::string>> expected;
    const char* const first_partition[] = {"3", "4'", "4", "6'"};
    const char* const second_partition[] = {"7", "8'", "8", "10'"};
    if (!boot_script) {
      for (const char* mtd1 : first_partition)
        for (const char* mtd2 : second_partition) {
          // The first cut while /sys/mtd2 is written (mounted and not yet
          // synced, or in its umount), the second while /sys/mtd1 is.
          expected.insert({mtd2, mtd1});
          // The first cut takes the filesystem of /dev/mtdblock0, which the
          // next commit then cannot mount, so it stays without; the second
          // cut while /sys/mtd2 is written.
          expected.insert({mtd1, mtd2});
        }
    }
    EXPECT_EQ(cuts.windows, expected);
    if (boot_script) {
      // The next commit starts on one complete table on both partitions.
      EXPECT_EQ(cuts.start_kinds,
                (std::set<std::string>{"earlier | earlier", "new | new"}));
    }
  }
}

}  // namespace
