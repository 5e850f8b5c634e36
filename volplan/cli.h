// The command line of volplan: eight positional arguments, the forcing
// rule, the dispatch of one operation, and the commit that ends every run.
#pragma once

#include <string>

// The eight positional arguments, as given.
struct CommandLine {
  std::string level1;  // level of the first array, "normal", or a slot name
  std::string level2;  // level of the second array
  std::string config;  // configuration number, "1".."11"
  std::string disks;   // disk count, "2".."4"
  std::string param1;  // param of the first array
  std::string param2;  // param of the second array
  std::string fs;      // filesystem name
  std::string op;      // operation: "0", "1" or "2"
};

// Texts kept for the whole run: the configuration number and disk count
// exactly as given. The post-format update compares them as texts and
// reads their numeric values.
struct RunTexts {
  std::string configuration;
  std::string disk_count;
};
extern RunTexts g_run_texts;

// Writes the number of per-disk format markers present, as decimal text.
void Count_Format_Devices(std::string& out);

// The whole run; returns the exit status: 0, 1 when the run did not do its
// job (a diagnostic on standard error says why), 2 for a bad command line.
int Volplan_Main(int argc, char** argv);
