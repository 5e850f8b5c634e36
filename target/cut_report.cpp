// Judges the power-cut images the emulated appliance took (target/cutsnap)
// and prints the outcome tables of target/powercut.sh.
//
//   cut_report GUEST WORK MINIX_READ TABLECHECK
//
// GUEST holds what the guest left: cutsnap's log cuts.log, and the live
// table after each run, <label>.table (A0.table: the table committed before
// the first cut). WORK receives every distinct partition image
// (images/), the table read from it (tables/) and the images of the first
// three cuts that left no complete table (windows/). MINIX_READ is
// target/minix_read built for this machine, TABLECHECK the checker built for
// this machine; fsck.minix comes from PATH. Exit status 0 when every claim the
// run tests holds, 1 when not, 2 on a usage or input error.
//
// Runs are labelled by the guest (target/powercut-guest.sh): A (single
// cuts), B (a second cut after a first one), R (the boot script after the
// first cut), C (the second cut after the boot script). For every cut:
//   - each partition: fsck.minix's verdict on a copy (clean, repairable,
//     broken) and its table: new (this run's table), earlier (a table
//     committed before), partial (anything else read from the file),
//     missing (no file, or no filesystem to read it from);
//   - the checker, run on the two tables read: its verdict on each, and
//     the copy it names to restore.
// A cut leaves a window when neither partition holds a new or earlier
// table.
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"     // Get_File
#include "tests/support/fixtures.h"  // kCommitCommands

namespace {

constexpr std::size_t kPartitionSize = 1 << 20;
constexpr std::size_t kEraseBlock = 16 << 10;

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "cut_report: %s\n", message.c_str());
  std::exit(2);
}

void Spill(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) Die("cannot write " + path);
}

// Runs a shell command; its exit status, or -1.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One copy of both partitions.
struct Cut {
  std::string kind;   // before, cut or after
  std::string label;  // the run: A1, B3, ...
  int sequence = 0;
  long long own_us = 0;   // how far the run itself had got
  bool lock = false;      // the flash write lock existed
  std::string command;    // what the run was doing
  int image[2] = {0, 0};  // distinct image numbers, per partition
};

struct Log {
  std::vector<Cut> cuts;
  std::vector<std::string> labels;  // in the order they ran
  std::map<std::string, int> discarded;
  std::map<std::string, int> status;
  // Distinct partition images: number -> file.
  std::vector<std::string> image_files;
};

std::uint64_t Fnv(const std::string& bytes) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ULL;
  return hash;
}

// Reads cutsnap's log, rebuilding each copy from the blocks it changed;
// every distinct partition image goes to WORK/images once.
Log Read_Log(const std::string& path, const std::string& images_dir) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("cannot open " + path);
  Log log;
  std::string partition[2] = {std::string(kPartitionSize, '\0'),
                              std::string(kPartitionSize, '\0')};
  std::map<std::pair<std::uint64_t, int>, int> known;  // (hash, part) -> number
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, label;
    fields >> kind >> label;
    if (kind == "end") {
      fields >> log.status[label];
      continue;
    }
    Cut cut;
    cut.kind = kind;
    cut.label = label;
    long long wall_us;
    int atomic, lock;
    std::size_t blocks;
    fields >> cut.sequence >> wall_us >> cut.own_us >> atomic >> lock >> blocks;
    if (!fields) Die("bad log line: " + line.substr(0, 80));
    std::getline(fields >> std::ws, cut.command);
    cut.lock = lock != 0;
    for (std::size_t i = 0; i < blocks; ++i) {
      int part;
      std::size_t block;
      if (!std::getline(in, line) ||
          std::sscanf(line.c_str(), "%d %zu", &part, &block) != 2 || part < 0 ||
          part > 1 || block >= kPartitionSize / kEraseBlock)
        Die("bad block header in " + path);
      if (!in.read(&partition[part][block * kEraseBlock], kEraseBlock))
        Die("log cut short: " + path);
    }
    if (log.labels.empty() || log.labels.back() != label)
      log.labels.push_back(label);
    if (kind == "discarded") {
      ++log.discarded[label];
      continue;
    }
    for (int part = 0; part < 2; ++part) {
      auto key = std::make_pair(Fnv(partition[part]), part);
      auto found = known.find(key);
      if (found == known.end()) {
        const int number = static_cast<int>(log.image_files.size());
        std::string file = images_dir + "/p" + std::to_string(part) + "-" +
                           std::to_string(number) + ".img";
        Spill(file, partition[part]);
        log.image_files.push_back(file);
        found = known.emplace(key, number).first;
      }
      cut.image[part] = found->second;
    }
    log.cuts.push_back(cut);
  }
  return log;
}

// What one partition image holds.
struct Image {
  std::string fsck;        // clean, repairable or broken
  bool unmounted = false;  // the superblock says cleanly unmounted
  bool has_table = false;
  std::string table;       // the file raidtab2web, when it could be read
  std::string table_file;  // where that text is, or a path with no file
};

std::string Fsck_Verdict(const std::string& image, const std::string& scratch) {
  const std::string quiet = " </dev/null >/dev/null 2>&1";
  Shell("cp " + image + " " + scratch);
  if (Shell("timeout 60 fsck.minix -f " + scratch + quiet) == 0) return "clean";
  Shell("timeout 60 fsck.minix -a -f " + scratch + quiet);
  if (Shell("timeout 60 fsck.minix -f " + scratch + quiet) == 0)
    return "repairable";
  return "broken";
}

std::vector<Image> Judge_Images(const Log& log, const std::string& work,
                                const std::string& minix_read) {
  std::vector<Image> images;
  for (std::size_t number = 0; number < log.image_files.size(); ++number) {
    const std::string& file = log.image_files[number];
    Image image;
    image.fsck = Fsck_Verdict(file, work + "/scratch.img");
    image.unmounted =
        Shell(minix_read + " " + file + " state >/dev/null 2>&1") == 0;
    image.table_file = work + "/tables/" + std::to_string(number);
    if (Shell(minix_read + " " + file + " cat raidtab2web >" +
              image.table_file + " 2>/dev/null") == 0) {
      image.has_table = true;
      image.table = Get_File(image.table_file);
    } else {
      std::remove(image.table_file.c_str());
    }
    images.push_back(image);
  }
  return images;
}

// The checker's findings on two tables.
struct Checker {
  std::string verdict[2];
  int restore = -1;  // partition, -1 for none
};

Checker Run_Checker(const std::string& tablecheck, const std::string& work,
                    const Image& first, const Image& second) {
  const std::string report = work + "/checker.out";
  Shell(tablecheck + " " + first.table_file + " " + second.table_file + " >" +
        report + " 2>&1");
  Checker checker;
  std::istringstream lines(Get_File(report));
  std::string line;
  for (int part = 0; part < 2 && std::getline(lines, line); ++part)
    checker.verdict[part] = line.substr(0, line.find(' '));
  while (std::getline(lines, line)) {
    if (line == "restore " + first.table_file) checker.restore = 0;
    if (line == "restore " + second.table_file) checker.restore = 1;
  }
  return checker;
}

// The phase of a run: the letter of its label.
std::string Phase(const std::string& label) { return label.substr(0, 1); }

std::string Phase_Title(const std::string& phase) {
  if (phase == "A") return "A: single cuts, one commit at a time";
  if (phase == "B") return "B: a cut during the next commit after a first cut";
  if (phase == "R")
    return "R: the boot script of tablecheck(8) after that first cut";
  return "C: a cut during the next commit after the boot script";
}

// The commit command a cut fell in ("N command"), or what else ran.
// `last` is the number of the command the run's cut before fell in: the
// commands run in order, which tells the two syncs apart, and places a
// command known by its process name only.
std::string Command_Name(const std::string& command, int& last) {
  const bool by_name = command.rfind("name=", 0) == 0;
  const std::string name = by_name ? command.substr(5) : command;
  for (int i = std::max(last, 1) - 1;
       i < static_cast<int>(kCommitCommands.size()); ++i) {
    const std::string& known = kCommitCommands[i];
    if (by_name ? known.substr(0, known.find(' ')) == name : known == command) {
      last = i + 1;
      char text[64];
      std::snprintf(text, sizeof text, "%2d %s", i + 1, known.c_str());
      return text;
    }
  }
  if (command == "?") return "   (not known)";
  if (name.rfind("volplan", 0) == 0) return "   volplan itself";
  if (name.rfind("cutsnap", 0) == 0) return "   volplan starting";
  if (name == "sh" || name == "exe") return "   a command starting";
  return "   " + name.substr(0, name.find(' '));
}

// A run of the guest, and the tables a cut during it may leave.
struct Run {
  std::string label;
  const Cut* before = nullptr;
  const Cut* after = nullptr;
  std::string table;              // the table it commits; none for R
  std::set<std::string> earlier;  // tables committed before it
  int cuts = 0, windows = 0;
};

// Each commit's table is the live table it left (<label>.table). Earlier
// tables are those of the guest's first commit and of the A runs: B, R and
// C each start again from a first cut during A.
std::map<std::string, Run> Collect_Runs(const Log& log,
                                        const std::string& guest) {
  std::map<std::string, Run> runs;
  std::set<std::string> committed = {Get_File(guest + "/A0.table")};
  for (const std::string& label : log.labels) {
    Run& run = runs[label];
    run.label = label;
    run.earlier = committed;
    for (const Cut& cut : log.cuts) {
      if (cut.label == label && cut.kind == "before") run.before = &cut;
      if (cut.label == label && cut.kind == "after") run.after = &cut;
    }
    if (Phase(label) == "R") continue;
    run.table = Get_File(guest + "/" + label + ".table");
    if (Phase(label) == "A") committed.insert(run.table);
  }
  return runs;
}

// The class of the table on one partition during `run`.
std::string Table_Class(const Image& image, const Run& run) {
  if (!image.has_table) return "missing";
  if (!run.table.empty() && image.table == run.table) return "new";
  if (run.earlier.count(image.table)) return "earlier";
  return "partial";
}

bool Is_Complete(const std::string& table_class) {
  return table_class == "new" || table_class == "earlier";
}

class Report {
 public:
  Report(const Log& log, const std::vector<Image>& images,
         std::map<std::string, Run> runs, std::string work,
         std::string tablecheck)
      : log_(log),
        images_(images),
        runs_(std::move(runs)),
        work_(std::move(work)),
        tablecheck_(std::move(tablecheck)) {}

  // What each run left: A and C a clean copy of their table on both
  // partitions (A also cleanly unmounted: nothing cut them); B at least on
  // the first; R the first complete copy it found, on both. B and R start
  // from the same first cut. Every run exits with 0, but for a B commit
  // that could not mount the second partition (the first cut took its
  // filesystem): volplan then exits with 1 and names the partition.
  void Check_Runs() {
    for (auto& [label, run] : runs_) {
      const int status = log_.status.count(label) ? log_.status.at(label) : -1;
      const bool second_unwritten =
          Phase(label) == "B" && run.after && !Holds(run.after, 1, run.table);
      if (status != 0 && !(status == 1 && second_unwritten))
        Fail(label + ": the run exited with " + std::to_string(status) +
             (second_unwritten ? ", not 0 or 1" : ", not 0"));
      if (status == 1 && second_unwritten) ++b_failed_;
      if (!run.before || !run.after) {
        Fail(label + ": no copy before or after the run");
        continue;
      }
      const std::string phase = Phase(label);
      if (phase == "R") {
        const Image& first = images_[run.before->image[0]];
        const std::string& restored = Is_Complete(Table_Class(first, run))
                                          ? first.table
                                          : images_[run.before->image[1]].table;
        if (!Holds(run.after, 0, restored) || !Holds(run.after, 1, restored))
          Fail(label +
               ": the boot script did not leave the first complete copy on "
               "both partitions");
        const Run& b = runs_["B" + label.substr(1)];
        if (!b.before || b.before->image[0] != run.before->image[0] ||
            b.before->image[1] != run.before->image[1])
          Fail(label + ": did not start from the flash B" + label.substr(1) +
               " started from");
        continue;
      }
      if (!Holds(run.after, 0, run.table) ||
          (phase != "B" && !Holds(run.after, 1, run.table)))
        Fail(label + ": the commit did not leave its table on the partitions");
      if (phase == "A" && (!images_[run.after->image[0]].unmounted ||
                           !images_[run.after->image[1]].unmounted))
        Fail(label + ": a partition was not left cleanly unmounted");
    }
  }

  // Judges every cut: the partitions' tables, the checker's findings.
  void Judge_Cuts() {
    std::map<std::string, int> last_command;
    for (const Cut& cut : log_.cuts) {
      Run& run = runs_[cut.label];
      Tally& tally = tallies_[Phase(cut.label)];
      const Image* image[2] = {&images_[cut.image[0]], &images_[cut.image[1]]};
      std::string cls[2];
      bool complete[2];
      for (int part = 0; part < 2; ++part) {
        cls[part] = Table_Class(*image[part], run);
        complete[part] = Is_Complete(cls[part]);
        ++tally.outcome[part][image[part]->fsck + "/" + cls[part]];
      }
      const Checker& checker = Checked(cut);
      for (int part = 0; part < 2; ++part) {
        if (checker.verdict[part] == "complete" && !complete[part])
          ++tally.dishonest;
        if (checker.verdict[part] != "complete" && complete[part])
          ++tally.rejected;
      }
      const int first_complete = complete[0] ? 0 : complete[1] ? 1 : -1;
      if (checker.restore != first_complete) ++tally.wrong_pick;

      const std::string command =
          Command_Name(cut.command, last_command[cut.label]);
      const bool window = first_complete < 0;
      ++tally.cuts;
      ++run.cuts;
      if (cut.lock) ++tally.in_commit;
      if (cut.kind == "cut" && Phase(cut.label) != "R")
        ++tally.by_command[command];
      if (!window) {
        ++tally.complete;
        continue;
      }
      ++tally.windows;
      ++run.windows;
      if (Phase(cut.label) != "R") ++tally.windows_by_command[command];
      Keep_Window(cut, cls, checker);
    }
  }

  void Print() {
    std::printf("== power cuts: %zu distinct partition images\n",
                log_.image_files.size());
    for (const char* phase : {"A", "B", "R", "C"}) {
      if (tallies_.count(phase)) Print_Phase(phase);
    }
    const Tally& a = tallies_["A"];
    const Tally& b = tallies_["B"];
    if (a.in_commit < 200)
      Fail("fewer than 200 cut points inside the commits of A");
    if (a.windows > 0) Fail("A: a single cut left no complete table");
    if (tallies_["R"].windows > 0)
      Fail("R: the boot script left no complete table");
    if (tallies_["C"].windows > 0)
      Fail("C: after the boot script a cut left no complete table");
    if (b.cuts == 0) Fail("B: no cuts in a row were run");
    std::printf(
        "\nB: %d commits exited with 1, naming the second partition, "
        "which did not get their table\n",
        b_failed_);
    if (b.windows > 0)
      std::printf(
          "WINDOW: %d of %d cuts in a row (B) left no complete table on either "
          "partition; after the boot script (C) %d of %d did. First such "
          "cut:\n%s",
          b.windows, b.cuts, tallies_["C"].windows, tallies_["C"].cuts,
          window_example_.c_str());
    else
      std::printf("no window in the cuts in a row (B)\n");
  }

  int Failures() const { return failures_; }

 private:
  struct Tally {
    int cuts = 0, in_commit = 0, complete = 0, windows = 0;
    int dishonest = 0;  // the checker called a copy complete that is not
    int rejected = 0;   // the checker called a complete copy incomplete
    int wrong_pick =
        0;  // it named another copy to restore than the first complete
    std::map<std::string, int> outcome[2];  // "fsck/table" per partition
    std::map<std::string, int> by_command;  // cuts per command of the commit
    std::map<std::string, int> windows_by_command;
  };

  void Fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures_;
  }

  bool Holds(const Cut* cut, int part, const std::string& table) const {
    const Image& image = images_[cut->image[part]];
    return image.has_table && image.table == table && image.fsck == "clean";
  }

  const Checker& Checked(const Cut& cut) {
    auto key = std::make_pair(cut.image[0], cut.image[1]);
    auto found = checked_.find(key);
    if (found == checked_.end())
      found = checked_
                  .emplace(key, Run_Checker(tablecheck_, work_,
                                            images_[cut.image[0]],
                                            images_[cut.image[1]]))
                  .first;
    return found->second;
  }

  // The images of the first few windows, and a description of the first.
  void Keep_Window(const Cut& cut, const std::string cls[2],
                   const Checker& checker) {
    if (windows_kept_++ >= 3) return;
    const std::string name =
        work_ + "/windows/" + cut.label + "-" + std::to_string(cut.sequence);
    for (int part = 0; part < 2; ++part)
      Shell("cp " + log_.image_files[cut.image[part]] + " " + name +
            "-mtdblock" + std::to_string(part) + ".img");
    if (!window_example_.empty()) return;
    std::ostringstream text;
    text << "  " << name << "-mtdblock{0,1}.img: cut during \"" << cut.command
         << "\" of " << cut.label << "\n";
    for (int part = 0; part < 2; ++part) {
      const Image& image = images_[cut.image[part]];
      text << "    /dev/mtdblock" << part << ": fsck.minix " << image.fsck
           << ", superblock " << (image.unmounted ? "unmounted" : "mounted")
           << ", table " << cls[part] << ", checker: " << checker.verdict[part]
           << "\n";
    }
    window_example_ = text.str();
  }

  void Print_Phase(const std::string& phase) {
    const Tally& tally = tallies_[phase];
    int discarded = 0, runs = 0;
    for (const auto& [label, run] : runs_) {
      if (Phase(label) != phase) continue;
      ++runs;
      if (log_.discarded.count(label)) discarded += log_.discarded.at(label);
    }
    std::printf("\n%s\n", Phase_Title(phase).c_str());
    std::printf(
        "  %d runs, %d cut points (%d while the flash write lock was held), "
        "%d copies discarded\n",
        runs, tally.cuts, tally.in_commit, discarded);
    std::printf("  outcome per partition, counted over the cut points:\n");
    Print_Outcomes(tally.outcome);
    std::printf(
        "  per cut: %d with a complete table on a partition, %d with none "
        "(window)\n",
        tally.complete, tally.windows);
    std::printf(
        "  checker: called %d incomplete copies complete, %d complete copies "
        "incomplete, named another copy than the first complete one %d times\n",
        tally.dishonest, tally.rejected, tally.wrong_pick);
    if (tally.dishonest + tally.rejected + tally.wrong_pick > 0)
      Fail(phase + ": the checker misjudged a copy or named a wrong one");
    if (!tally.by_command.empty()) {
      std::printf("  cut points by what was running (windows):\n");
      for (const auto& [command, count] : tally.by_command) {
        std::printf("    %-46s %4d", command.c_str(), count);
        auto windows = tally.windows_by_command.find(command);
        if (windows != tally.windows_by_command.end())
          std::printf("  (%d)", windows->second);
        std::printf("\n");
      }
    }
    if (phase == "B") Print_First_Cuts();
  }

  // Per first cut: what the second partition held, and the windows that
  // followed without and with the boot script.
  void Print_First_Cuts() {
    std::printf(
        "  per first cut: /dev/mtdblock1 then (fsck.minix, table); windows in "
        "B, in C;"
        " /dev/mtdblock1 after B\n");
    for (const std::string& label : log_.labels) {
      const Run& run = runs_[label];
      if (Phase(label) != "B" || !run.before || !run.after) continue;
      const Image& second = images_[run.before->image[1]];
      const Run& c = runs_["C" + label.substr(1)];
      std::printf(
          "    %-4s %-10s %-8s  %3d of %3d, %3d of %3d;  %s\n", label.c_str(),
          second.fsck.c_str(), Table_Class(second, run).c_str(), run.windows,
          run.cuts, c.windows, c.cuts,
          Holds(run.after, 1, run.table) ? "new table" : "no complete table");
    }
  }

  static void Print_Outcomes(const std::map<std::string, int> outcome[2]) {
    const char* fscks[] = {"clean", "repairable", "broken"};
    const char* tables[] = {"new", "earlier", "partial", "missing"};
    std::printf("    %-28s", "partition, fsck.minix");
    for (const char* table : tables) std::printf(" %8s", table);
    std::printf("\n");
    for (int part = 0; part < 2; ++part) {
      for (const char* fsck : fscks) {
        std::printf("    /dev/mtdblock%d %-13s", part, fsck);
        for (const char* table : tables) {
          auto found = outcome[part].find(std::string(fsck) + "/" + table);
          std::printf(" %8d", found == outcome[part].end() ? 0 : found->second);
        }
        std::printf("\n");
      }
    }
  }

  const Log& log_;
  const std::vector<Image>& images_;
  std::map<std::string, Run> runs_;
  const std::string work_, tablecheck_;
  std::map<std::pair<int, int>, Checker> checked_;
  std::map<std::string, Tally> tallies_;
  int failures_ = 0;
  int b_failed_ = 0;  // B commits that exited with 1
  int windows_kept_ = 0;
  std::string window_example_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) Die("usage: cut_report GUEST WORK MINIX_READ TABLECHECK");
  const std::string guest = argv[1], work = argv[2], minix_read = argv[3],
                    tablecheck = argv[4];
  Shell("rm -rf " + work + " && mkdir -p " + work + "/images " + work +
        "/tables " + work + "/windows");
  const Log log = Read_Log(guest + "/cuts.log", work + "/images");
  const std::vector<Image> images = Judge_Images(log, work, minix_read);

  Report report(log, images, Collect_Runs(log, guest), work, tablecheck);
  report.Check_Runs();
  report.Judge_Cuts();
  report.Print();
  std::printf("cut_report: %d failed\n", report.Failures());
  return report.Failures() == 0 ? 0 : 1;
}
