#include "tests/support/power_cuts.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

#include "tests/support/boot_script.h"
#include "tests/support/fixtures.h"
#include "volplan/commit.h"

namespace fs = std::filesystem;

namespace {

const char* const kMountPoints[2] = {"/sys/mtd1", "/sys/mtd2"};

std::string Store(int partition) {
  return "/.sim/flash/mtdblock" + std::to_string(partition);
}

// A cp of the commit that writes a flash partition.
bool Copies_To_Flash(const std::string& command) {
  return command.rfind("cp ", 0) == 0 &&
         command.find(" /sys/mtd") != std::string::npos;
}

// Where a cp of `text` is cut part-way: before its first byte (the file
// truncated or just created), half-way through, and after all but its last
// line, which still looks like a table. tablecheck finds every proper
// prefix of a table incomplete (tests/tablecheck_test.cpp), so these stand
// for every byte.
std::vector<std::size_t> Partial_Lengths(const std::string& text) {
  const std::size_t last_line =
      text.size() < 2 ? 0 : text.rfind('\n', text.size() - 2) + 1;
  const std::set<std::size_t> lengths = {0, text.size() / 2, last_line};
  return {lengths.begin(), lengths.end()};
}

// Every cut point of a commit whose staging copy holds `staging`, in the
// order they come.
std::vector<CutPoint> Cut_Points(const std::string& staging) {
  std::vector<CutPoint> points;
  for (std::size_t done = 0; done <= kCommitCommands.size(); ++done) {
    points.push_back({done, false, 0});
    if (done == kCommitCommands.size()) break;
    const std::string& next = kCommitCommands[done];
    if (Copies_To_Flash(next))
      for (std::size_t bytes : Partial_Lengths(staging))
        points.push_back({done, true, bytes});
    if (next.rfind("umount ", 0) == 0) points.push_back({done, true, 0});
  }
  return points;
}

// Performs the commands through the simulated appliance up to the cut,
// then none: the power is gone. At the cut it calls `at_cut`; a cut inside
// a cp first lets it write as many bytes as the cut allows. (An umount cut
// inside has not yet stored what the mount point shows.)
class CutRunner : public CommandRunner {
 public:
  CutRunner(SimRunner& sim, CutPoint cut, std::function<void()> at_cut)
      : sim_(sim), cut_(cut), at_cut_(std::move(at_cut)) {}

  int Run(const std::string& command) override {
    if (off_) return kNothingRan;
    if (done_ < cut_.done) {
      ++done_;
      return sim_.Run(command);
    }
    if (cut_.inside && Copies_To_Flash(kCommitCommands[cut_.done])) {
      sim_.Limit_Copy_Bytes(cut_.bytes);
      sim_.Run(command);
    }
    Cut();
    return kNothingRan;
  }
  void Sleep(unsigned seconds) override { sim_.Sleep(seconds); }

  // The cut after the commit's last command.
  void Finish() {
    if (!off_) Cut();
  }

 private:
  static constexpr int kNothingRan = 127 << 8;

  void Cut() {
    off_ = true;
    at_cut_();
  }

  SimRunner& sim_;
  const CutPoint cut_;
  const std::function<void()> at_cut_;
  std::size_t done_ = 0;
  bool off_ = false;
};

// What the simulation shows at a cut.
struct Instant {
  FlashStates stored;
  std::array<bool, 2> mounted;
  FlashStates shown;               // what each mount point shows of the table
  bool synced;                     // the last command done was the sync
  std::array<bool, 2> unmounting;  // cut inside the partition's umount
};

// What each partition may hold at each instant (in the order they come),
// by the model of power_cuts.h.
std::vector<std::array<std::set<FlashState>, 2>> Possible_States(
    const std::vector<Instant>& instants) {
  std::vector<std::array<std::set<FlashState>, 2>> possible(instants.size());
  for (int p = 0; p < 2; ++p) {
    std::set<FlashState> since;  // passed through since the mount or sync
    bool unsynced = false;
    std::optional<FlashState> shown_before;
    for (std::size_t i = 0; i < instants.size(); ++i) {
      const Instant& now = instants[i];
      if (!now.mounted[p]) {
        possible[i][p] = {now.stored[p]};
        shown_before.reset();
        continue;
      }
      if (!shown_before) {  // mounted since the instant before
        since = {now.stored[p]};
        unsynced = true;
      }
      if (now.synced) {
        since = {now.shown[p]};
        unsynced = false;
      } else {
        if (shown_before && !(now.shown[p] == *shown_before)) unsynced = true;
        since.insert(now.shown[p]);
      }
      shown_before = now.shown[p];
      possible[i][p] = since;
      if (unsynced || now.unmounting[p])
        possible[i][p].insert(FlashState{false, std::nullopt});
    }
  }
  return possible;
}

}  // namespace

void PowerCutSandbox::Lay_Out_Flash(const FlashStates& flash) {
  for (int p = 0; p < 2; ++p) {
    Remove(Store(p));
    if (!flash[p].filesystem) {
      LoseFilesystem(p);
      continue;
    }
    MakeDir(Store(p));
    if (flash[p].table) Write(Store(p) + "/raidtab2web", *flash[p].table);
  }
}

FlashStates PowerCutSandbox::Stored_Flash() const {
  FlashStates flash;
  for (int p = 0; p < 2; ++p) {
    if (Exists(Store(p)) && !fs::is_directory(At(Store(p))))
      flash[p] = {false, std::nullopt};
    else
      flash[p] = {true, Read(Store(p) + "/raidtab2web")};
  }
  return flash;
}

std::vector<CutOutcome> PowerCutSandbox::Cut_Commit(
    const FlashStates& flash, const std::string& staging) {
  const std::vector<CutPoint> points = Cut_Points(staging);
  std::vector<Instant> instants;
  CaptureOutput();  // the commit goes on complaining once the power is gone
  for (const CutPoint& point : points) {
    ResetSandbox();
    Lay_Out_Flash(flash);
    Write("/tmp/raidtab2web", staging);
    Instant instant;
    CutRunner runner(Runner(), point, [&] {
      instant.stored = Stored_Flash();
      const std::string mounts = Read("/.sim/mounts").value_or("");
      for (int p = 0; p < 2; ++p) {
        instant.mounted[p] =
            mounts.find(At(kMountPoints[p]) + " ") != std::string::npos;
        instant.shown[p] = {
            true, Read(std::string(kMountPoints[p]) + "/raidtab2web")};
        instant.unmounting[p] =
            point.inside && kCommitCommands[point.done] ==
                                std::string("umount ") + kMountPoints[p];
      }
      instant.synced = !point.inside && point.done > 0 &&
                       kCommitCommands[point.done - 1] == "sync";
    });
    (void)Commit_Table(runner);
    runner.Finish();
    instants.push_back(instant);
  }
  CapturedOutput();

  const auto possible = Possible_States(instants);
  std::vector<CutOutcome> outcomes;
  for (std::size_t i = 0; i < points.size(); ++i)
    outcomes.push_back({points[i], possible[i]});
  return outcomes;
}

FlashStates PowerCutSandbox::Boot(const FlashStates& left, bool boot_script) {
  ResetSandbox();
  Lay_Out_Flash(left);
  if (boot_script) {
    const BootScript script(std::string(TEST_SANDBOX) + "/boot", Root());
    // It exits with 1 when no copy was complete; it then changed nothing.
    const int status = script.Run();
    EXPECT_TRUE(status == 0 || status == 1) << script.Errors();
  }
  return Stored_Flash();
}
