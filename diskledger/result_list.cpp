#include "diskledger/result_list.h"

#include <cstdio>

#include "common/paths.h"
#include "common/publish.h"
#include "common/text.h"

void Check_File(std::string& key) {
  int count = 0;
  LineReader list(paths::kResultList);
  std::string line;
  // Raw pieces, line ends and all: a name anywhere in a line counts, also
  // inside another result's second or third field.
  while (list.Next(line))
    if (Contains(line, key)) ++count;
  key = count == 0 ? "1" : "0";
}

namespace {

// Carries the list over into the temporary list and adds the new line.
// The last line of the list gets a line end when it lacks one: the new
// line must stand on a line of its own, not run on from a result that a
// broken writer left unfinished.
Outcome Write_Temporary_List(const Publication& append, LineReader& list,
                             std::string_view result_line) {
  NewVersion temp(append);
  bool at_line_start = true;
  temp.Carry_Lines(list, [&](const std::string& line) {
    at_line_start = line.back() == '\n';
    return std::string_view(line);
  });
  if (!at_line_start) temp.Write("\n");
  temp.Write(result_line);
  return temp.Finish();
}

}  // namespace

Outcome Write_File(CommandRunner& runner, std::string_view name,
                   std::string_view second, std::string_view third) {
  std::string key(name);
  Check_File(key);
  if (key != "1") return Outcome::kDone;

  const std::string result_line = std::string(name) + "," +
                                  std::string(second) + "," +
                                  std::string(third) + "\n";
  const Publication append{
      paths::kResultListTemp, paths::kResultList,
      "result line for \"" + std::string(name) + "\" not recorded"};
  Outcome outcome = Outcome::kDone;
  bool publish = true;
  {
    LineReader list(paths::kResultList);
    if (list.Opened()) {
      outcome = Write_Temporary_List(append, list, result_line);
      publish = outcome == Outcome::kDone;
    } else {
      // A temporary list left behind by an earlier run that stopped midway
      // is not this run's: the copy below would put it over the list just
      // created and lose the new result.
      std::remove(paths::kResultListTemp);
      // The first result: the list is created holding just the new line.
      NewVersion first({nullptr, paths::kResultList, append.lost});
      first.Write(result_line);
      outcome = first.Finish();
    }
  }

  // Copy and remove run after either branch. When the list was created
  // directly there is no temporary list: both complain on the shell's error
  // output and change nothing.
  if (publish) outcome &= Copy_Over(runner, append);
  Remove_Staging(runner, append);
  return outcome;
}
