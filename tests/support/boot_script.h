// The boot script of tablecheck(8), taken from its manual page and made
// ready to run on the simulated appliance below a sandbox root: its device
// and mount-point paths and the live table's below the root, `tablecheck`
// the sandboxed build, and `mkfs.minix` a stand-in that gives a
// partition's store a new, empty filesystem.
#pragma once

#include <string>

class BootScript {
 public:
  // The script as the page shows it, from its "#!/bin/sh" line; empty
  // when the page holds none.
  static const std::string& Text();

  // Writes the rooted script and its two tools into directory `work` for
  // the sandbox root `root`.
  BootScript(std::string work, std::string root);

  // Runs the script through /bin/sh, the stand-ins of sim/ first on PATH
  // after the two tools; returns its exit status (-1 when it did not
  // exit). Its standard error is then in Errors().
  int Run() const;
  std::string Errors() const;

 private:
  std::string work_;
  std::string root_;
};
