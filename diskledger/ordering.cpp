#include "diskledger/ordering.h"

#include <cstdio>

#include "common/paths.h"
#include "common/report.h"
#include "common/shell.h"
#include "common/text.h"
#include "diskledger/bays.h"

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

int List_Sort() {
  const std::string unchanged = std::string("; ") + paths::kResultList +
                                " and " + paths::kResultLog +
                                " left unchanged";
  OutFile temp(paths::kResultListTemp);
  if (!temp.Opened()) {
    Fail(std::string("cannot create ") + paths::kResultListTemp + unchanged);
    return -1;
  }
  // One pass over the list per bay; a line holding two labels is
  // published under both.
  bool read_ok = true;
  for (const char* label : kBayLabels) {
    std::string answer = label;
    if (!Get_List_Info(answer)) read_ok = false;
    if (answer == "null") continue;
    // A piece cut from a longer line, cut at a zero byte or the list's
    // unfinished last line has no line end of its own: it gets one, so
    // that the next bay's line does not run on from it.
    if (answer.back() != '\n') answer += '\n';
    temp.Write(answer);
  }
  const bool written = temp.Close();
  if (!read_ok || !written) {
    std::remove(paths::kResultListTemp);
    Fail(std::string("cannot ") +
         (read_ok ? std::string("write ") + paths::kResultListTemp
                  : std::string("read ") + paths::kResultList) +
         " completely" + unchanged);
    return -1;
  }

  Run_Shell(std::string("cp ") + paths::kResultListTemp + " " +
            paths::kResultLog);
  const int status = Run_Shell(std::string("mv ") + paths::kResultListTemp +
                               " " + paths::kResultList);
  if (status != 0)
    Fail(std::string("cannot move ") + paths::kResultListTemp + " to " +
         paths::kResultList + "; the ordered list was not published");
  return status;
}
