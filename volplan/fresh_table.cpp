#include "volplan/fresh_table.h"

#include <string_view>

#include "common/names.h"
#include "common/paths.h"
#include "common/publish.h"
#include "common/report.h"
#include "common/text.h"
#include "volplan/fresh_layouts.h"
#include "volplan/table.h"

namespace {

// The nonraid record of the plain-disk table lists the data partition of
// every disk that carries a format marker, and nothing more: it is not
// filled up with "null" (readers take missing members as "null"). The
// bay probe runs first when the general marker is missing, so the markers
// it creates are seen.
void Write_Plain_Disks(CommandRunner& runner, NewVersion& staging) {
  if (!File_Exists(paths::kFormatMarker)) {
    Say_Missing(paths::kFormatMarker, " : ");
    runner.Run("probe_bays");
  }
  std::string record = kNonraidKey;  // at most nonraid,sda2,sdb2,sdc2,sdd2
  for (std::size_t disk = 0; disk < kDisks.size(); ++disk) {
    if (File_Exists(paths::kDiskFormatMarkers[disk])) {
      record += ',';
      record += kDisks[disk];
      record += '2';
    }
  }
  staging.Write(record + "\n");
  for (std::string_view slot : kArraySlots)
    staging.Write(Slot_Record(slot, kSlotNull));
}

void Write_Arrays(NewVersion& staging, const CommandLine& args) {
  staging.Write(Fresh_Nonraid_Record(args.config, args.disks));
  const FreshLayout& layout =
      Fresh_Layout(Atoi_Value(args.config), Atoi_Value(args.disks));
  for (std::size_t slot = 0; slot < kArraySlots.size(); ++slot)
    staging.Write(Expand_Record(kArraySlots[slot], layout.records[slot], args));
}

std::string Record_Length_Problem(const std::string& record) {
  if (record.size() <= kMaxFreshRecordLine) return "";
  std::string name = record.substr(0, record.find(','));
  return "the " + name + " record would be " + std::to_string(record.size()) +
         " characters long with its line end; a record holds at most " +
         std::to_string(kMaxFreshRecordLine);
}

}  // namespace

Outcome Write_Fresh_Table(CommandRunner& runner, const CommandLine& args) {
  // A staging copy that is not the complete fresh table never reaches the
  // commit: its copies then find nothing, and the live table and the
  // flash copies keep the previous layout.
  NewVersion staging({paths::kStagingTable, paths::kLiveTable,
                      "fresh layout table not written", nullptr,
                      /*regular_staging_only=*/true});
  if (!staging.Opened()) return staging.Finish();
  staging.Write(Fresh_Status_Record(args));
  staging.Write(Filesystem_Record(args.fs));
  if (args.level1 == kPlainDisks)
    Write_Plain_Disks(runner, staging);
  else
    Write_Arrays(staging, args);
  return staging.Finish();
}

std::string Fresh_Table_Problem(const CommandLine& args) {
  std::string problem = Record_Text_Problem("fs", args.fs, kMaxFreshRecordLine);
  if (!problem.empty()) return problem;
  problem = Record_Length_Problem(Filesystem_Record(args.fs));
  if (!problem.empty() || args.level1 == kPlainDisks) return problem;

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
