#include "mdqueue/creation_list.h"

#include "common/names.h"
#include "common/paths.h"
#include "common/publish.h"

std::string Slot_Line(std::string_view array_name) {
  return "/dev/" + std::string(array_name) + "\n";
}

Outcome Write_Single_Array_List(std::string_view argument) {
  int chosen = -1;
  if (argument.size() <= kMaxQueueArgument) {
    for (int slot = 0; slot < kSlotCount; ++slot)
      if (argument == "/dev/" + std::string(kArraySlots[slot])) chosen = slot;
  }

  // Written in place, without the staging copy: whatever was queued before
  // is replaced. A list that cannot be opened is left as it is, silently;
  // callers only look at the list itself. A list that cannot be written
  // completely (a full /tmp) gets back what it held: a half-written list
  // would name arrays in the wrong slots or none at all.
  NewVersion list(
      {nullptr, paths::kCreateList,
       chosen < 0 ? "" : std::string(kArraySlots[chosen]) + " not queued"});
  if (!list.Opened()) return Outcome::kDone;
  for (int slot = 0; slot < kSlotCount; ++slot)
    list.Write(slot == chosen ? Slot_Line(kArraySlots[slot])
                              : std::string(kEmptySlot) + "\n");
  return list.Finish();
}
