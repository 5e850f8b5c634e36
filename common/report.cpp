/*
 * Writes the system's messages unchanged to standard output and diagnostics, as "program:
 * message", to standard error; program_name stays "?" until Set_Program_Name runs.
 */
#include "common/report.h"

#include <cstdio>

namespace {
const char* program_name = "?";
}  // namespace

void Set_Program_Name(const char* name) { program_name = name; }

void Say(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
}

void Say_Missing(const char* path, std::string_view separator) {
  std::fputs(path, stdout);
  Say(separator);
  Say("No such file or directory\n");
}

void Note(std::string_view message) {
  // Flushing first keeps earlier standard output ahead of the diagnostic when both streams share
  // one destination.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %.*s\n", program_name,
               static_cast<int>(message.size()), message.data());
}

Outcome Fail(std::string_view message) {
  Note(message);
  return Outcome::kFailed;
}

int Exit_Status(Outcome outcome) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    outcome = Fail("cannot write standard output");
  return outcome == Outcome::kDone ? 0 : 1;
}
