/*
 * Sorts an argument into a request, then either answers help and version requests through Say or
 * refuses a command line through Note, returning the exit status.
 */
#include "common/usage.h"

#include <string>

#include "common/report.h"

namespace {

// Exit status of a command line the run refuses.
constexpr int kRefusedStatus = 2;

}  // namespace

Request Request_Of(std::string_view argument) {
  if (argument == "--help" || argument == "-h") return Request::kHelp;
  if (argument == "--version") return Request::kVersion;
  return Request::kRun;
}

int Answer_Request(Request request, std::string_view usage,
                   std::string_view details) {
  // Any request but kVersion, kRun included, gets the help text.
  if (request == Request::kVersion) {
    Say(std::string(Program_Name()) + " " + BAY_STATE_TOOLS_VERSION + "\n");
  } else {
    Say(usage);
    Say("\n");
    Say(details);
  }
  return Exit_Status(Outcome::kDone);
}

int Refuse_Command_Line(std::string_view reason) {
  Note(reason);
  Note(std::string("try '") + Program_Name() + " --help' for more information");
  return kRefusedStatus;
}
