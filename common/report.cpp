#include "common/report.h"

#include <cstdio>

namespace {
const char* program_name = "?";
bool run_failed = false;

void Diagnose(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %.*s\n", program_name,
               static_cast<int>(message.size()), message.data());
}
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

void Note(std::string_view message) { Diagnose(message); }

void Fail(std::string_view message) {
  run_failed = true;
  Diagnose(message);
}

bool Run_Failed() { return run_failed; }

int Finish_Run() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    run_failed = true;
    std::fprintf(stderr, "%s: cannot write standard output\n", program_name);
  }
  return run_failed ? 1 : 0;
}
