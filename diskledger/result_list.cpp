#include "diskledger/result_list.h"

#include <cstdio>

#include "common/paths.h"
#include "common/publish.h"
#include "common/report.h"
#include "common/shell.h"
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

std::string Not_Recorded(std::string_view name) {
  return "; result line for \"" + std::string(name) + "\" not recorded";
}

// Copies the list and the new line into the temporary list. True when the
// temporary list holds all of it and may be copied over the list.
bool Write_Temporary_List(LineReader& list, std::string_view name,
                          std::string_view result_line) {
  OutFile temp(paths::kResultListTemp);
  if (!temp.Opened()) {
    Fail(std::string("cannot create ") + paths::kResultListTemp +
         Not_Recorded(name));
    return false;
  }
  // The list is carried over byte for byte, and a last line that lacks its
  // line end gets one: the new line must stand on a line of its own, not
  // run on from a result that a broken writer left unfinished.
  std::string piece;
  bool at_line_start = true;
  while (list.Next_Raw(piece)) {
    temp.Write(piece);
    at_line_start = piece.back() == '\n';
  }
  if (!at_line_start) temp.Write("\n");
  temp.Write(result_line);
  const bool read_ok = !list.Failed();
  const bool written = temp.Close();
  if (read_ok && written) return true;
  Fail(std::string("cannot ") +
       (read_ok ? std::string("write ") + paths::kResultListTemp
                : std::string("read ") + paths::kResultList) +
       " completely; " + paths::kResultList + " left unchanged" +
       Not_Recorded(name));
  return false;
}

// The first result: the list is created holding just the new line.
void Write_New_List(std::string_view name, std::string_view result_line) {
  OutFile list(paths::kResultList);
  if (!list.Opened()) {
    Fail(std::string("cannot create ") + paths::kResultList +
         Not_Recorded(name));
    return;
  }
  list.Write(result_line);
  if (list.Close()) return;
  std::remove(paths::kResultList);  // there was no list before
  Fail(std::string("cannot write ") + paths::kResultList + " completely" +
       Not_Recorded(name));
}

}  // namespace

void Write_File(std::string_view name, std::string_view second,
                std::string_view third) {
  std::string key(name);
  Check_File(key);
  if (key != "1") return;

  const std::string result_line = std::string(name) + "," +
                                  std::string(second) + "," +
                                  std::string(third) + "\n";
  bool publish = true;
  {
    LineReader list(paths::kResultList);
    if (list.Opened()) {
      publish = Write_Temporary_List(list, name, result_line);
    } else {
      // A temporary list left behind by an earlier run that stopped midway
      // is not this run's: the copy below would put it over the list just
      // created and lose the new result.
      std::remove(paths::kResultListTemp);
      Write_New_List(name, result_line);
    }
  }

  // Copy and remove run after either branch. When the list was created
  // directly there is no temporary list: both complain on the shell's error
  // output and change nothing. An incomplete temporary list is only
  // removed.
  if (publish &&
      Copy_Checked(paths::kResultListTemp, paths::kResultList) ==
          CopyOutcome::kFailed)
    Fail(std::string("cannot copy ") + paths::kResultListTemp + " over " +
         paths::kResultList + " completely; " + paths::kResultList +
         " left as it was" + Not_Recorded(name));
  Run_Shell(std::string("rm ") + paths::kResultListTemp);
}
