#include "mdqueue/creation_list.h"

#include "common/paths.h"
#include "common/report.h"
#include "common/text.h"

int Slot_Of(std::string_view array_name) {
  for (int slot = 0; slot < kSlotCount; ++slot)
    if (array_name == kArrayNames[slot]) return slot;
  return -1;
}

std::string Slot_Line(std::string_view array_name) {
  return "/dev/" + std::string(array_name) + "\n";
}

void Write_Single_Array_List(std::string_view argument) {
  int chosen = -1;
  if (argument.size() <= kMaxArgument) {
    for (int slot = 0; slot < kSlotCount; ++slot)
      if (argument == "/dev/" + std::string(kArrayNames[slot])) chosen = slot;
  }

  // Written in place, without the staging copy: whatever was queued before
  // is replaced. A list that cannot be opened is left as it is, silently;
  // callers only look at the list itself.
  OutFile list(paths::kCreateList);
  if (!list.Opened()) return;
  for (int slot = 0; slot < kSlotCount; ++slot)
    list.Write(slot == chosen ? Slot_Line(kArrayNames[slot])
                              : std::string(kEmptySlot) + "\n");
  if (!list.Close())
    Fail(std::string("creation list ") + paths::kCreateList +
         " could not be written completely");
}
