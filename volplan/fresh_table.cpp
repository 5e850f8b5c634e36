#include "volplan/fresh_table.h"

#include <cstdio>
#include <string_view>

#include "common/paths.h"
#include "common/report.h"
#include "common/shell.h"
#include "common/text.h"
#include "volplan/arguments.h"
#include "volplan/fresh_layouts.h"

namespace {

constexpr std::string_view kDisks[4] = {"sda", "sdb", "sdc", "sdd"};

std::string Filesystem_Record(const CommandLine& args) {
  return "filesystem," + args.fs + "\n";
}

// The nonraid record of the plain-disk table lists the data partition of
// every disk that carries a format marker, and nothing more: it is not
// filled up with "null" (readers take missing members as "null"). The
// bay probe runs first when the general marker is missing, so the markers
// it creates are seen.
void Write_Plain_Disks(OutFile& staging) {
  if (!File_Exists(paths::kFormatMarker)) {
    Say_Missing(paths::kFormatMarker, " : ");
    Run_Shell("probe_bays");
  }
  std::string record = "nonraid";  // at most nonraid,sda2,sdb2,sdc2,sdd2
  for (std::size_t disk = 0; disk < 4; ++disk) {
    if (File_Exists(paths::kDiskFormatMarkers[disk])) {
      record += ',';
      record += kDisks[disk];
      record += '2';
    }
  }
  staging.Write(record + "\n");
  CommandLine unused;
  for (std::string_view slot : kArraySlots)
    staging.Write(Expand_Record(slot, kSlotNull, unused));
}

void Write_Arrays(OutFile& staging, const CommandLine& args) {
  staging.Write(Fresh_Nonraid_Record(args.config, args.disks));
  const FreshLayout& layout =
      Fresh_Layout(Atoi_Value(args.config), Atoi_Value(args.disks));
  for (std::size_t slot = 0; slot < kArraySlots.size(); ++slot)
    staging.Write(Expand_Record(kArraySlots[slot], layout.records[slot], args));
}

// Keeps a staging copy that is not the complete fresh table away from the
// commit: the commit's copies then find nothing and the live table and
// the flash copies keep the previous layout.
void Abandon_Staging(const char* what) {
  std::remove(paths::kStagingTable);
  Fail(std::string("cannot ") + what + " " + paths::kStagingTable +
       "; fresh layout table not written, " + paths::kLiveTable +
       " left unchanged");
}

std::string Record_Length_Problem(const std::string& record) {
  if (record.size() <= kMaxFreshRecordLine) return "";
  std::string name = record.substr(0, record.find(','));
  return "the " + name + " record would be " + std::to_string(record.size()) +
         " characters long with its line end; a record holds at most " +
         std::to_string(kMaxFreshRecordLine);
}

}  // namespace

void Write_Fresh_Table(const CommandLine& args) {
  OutFile staging(paths::kStagingTable);
  if (!staging.Opened()) {
    // A staging copy left behind by an earlier run is not this table.
    Abandon_Staging("create");
    return;
  }
  staging.Write(Fresh_Status_Record(args));
  staging.Write(Filesystem_Record(args));
  if (args.level1 == "normal")
    Write_Plain_Disks(staging);
  else
    Write_Arrays(staging, args);
  if (!staging.Close()) Abandon_Staging("write");
}

std::string Fresh_Table_Problem(const CommandLine& args) {
  std::string problem =
      Record_Text_Problem("fs", args.fs, kMaxFreshRecordLine);
  if (!problem.empty()) return problem;
  problem = Record_Length_Problem(Filesystem_Record(args));
  if (!problem.empty() || args.level1 == "normal") return problem;

  const FreshLayout& layout =
      Fresh_Layout(Atoi_Value(args.config), Atoi_Value(args.disks));
  for (const Placeholder& placeholder : kPlaceholders) {
    for (const char* form : layout.records) {
      if (!Contains(form, placeholder.mark)) continue;
      problem = Record_Text_Problem(placeholder.name, args.*placeholder.text,
                                    kMaxFreshRecordLine);
      if (!problem.empty()) return problem;
      break;
    }
  }
  for (std::size_t slot = 0; slot < kArraySlots.size(); ++slot) {
    problem = Record_Length_Problem(
        Expand_Record(kArraySlots[slot], layout.records[slot], args));
    if (!problem.empty()) return problem;
  }
  return "";
}
