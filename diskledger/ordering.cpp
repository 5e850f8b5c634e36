#include "diskledger/ordering.h"

#include "common/names.h"
#include "common/paths.h"
#include "common/publish.h"
#include "common/report.h"
#include "common/text.h"

bool Get_List_Info(std::string& key) {
  LineReader list(paths::kResultList);
  if (!list.Opened()) {
    key = "null";
    Say_Missing(paths::kResultList, ": ");
    return true;
  }
  // The last line containing the key wins. Pieces are taken as read, line
  // end included and without cleaning, and written out the same way.
  std::string answer = "null";
  std::string line;
  while (list.Next(line))
    if (Contains(line, key)) answer = line;
  key = answer;
  return !list.Failed();
}

Outcome List_Sort(CommandRunner& runner) {
  Publication ordered{paths::kResultListTemp, paths::kResultList,
                      std::string(paths::kResultLog) + " left unchanged"};
  NewVersion temp(ordered);
  if (!temp.Opened()) return temp.Finish();
  // One pass over the list per bay; a line holding two labels is
  // published under both.
  for (std::string_view label : kBayLabels) {
    std::string answer(label);
    if (!Get_List_Info(answer)) temp.Source_Failed(paths::kResultList);
    if (answer == "null") continue;
    // A piece cut from a longer line, cut at a zero byte or the list's
    // unfinished last line has no line end of its own: it gets one, so
    // that the next bay's line does not run on from it.
    if (answer.back() != '\n') answer += '\n';
    temp.Write(answer);
  }
  Outcome staged = temp.Finish();
  if (staged != Outcome::kDone) return staged;

  // The result log is a copy for the record, not a published file: its
  // copy is not checked.
  runner.Run(std::string("cp ") + paths::kResultListTemp + " " +
             paths::kResultLog);
  ordered.lost = "";  // the result log holds the ordered list already
  return Move_Over(runner, ordered);
}
