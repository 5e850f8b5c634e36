#include "mdqueue/creation_list.h"

#include <cstdio>
#include <optional>

#include "common/paths.h"
#include "common/publish.h"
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
  // callers only look at the list itself. A list that cannot be written
  // completely (a full /tmp) gets back what it held, or is removed again
  // when there was none: a half-written list would name arrays in the
  // wrong slots or none at all.
  std::optional<std::string> earlier = Read_Whole_File(paths::kCreateList);
  OutFile list(paths::kCreateList);
  if (!list.Opened()) return;
  for (int slot = 0; slot < kSlotCount; ++slot)
    list.Write(slot == chosen ? Slot_Line(kArrayNames[slot])
                              : std::string(kEmptySlot) + "\n");
  if (list.Close()) return;
  if (earlier) {
    OutFile restore(paths::kCreateList);
    restore.Write(*earlier);
    restore.Close();
  } else {
    std::remove(paths::kCreateList);
  }
  Fail(std::string("creation list ") + paths::kCreateList +
       " could not be written completely");
}
