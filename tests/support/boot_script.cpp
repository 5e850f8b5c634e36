/*
 * Turns the shell script displayed in the tablecheck(8) manual page into a script that runs below
 * a sandbox root. Text() pulls the script out of the page once per process. The constructor writes
 * a rooted copy to boot.sh in the work directory, and puts the two tool scripts in its bin
 * directory. Run() needs the constructor's files: it runs boot.sh with those tools first on PATH
 * and sends standard output and error to files in the work directory, and Errors() reads back the
 * error file.
 */
#include "tests/support/boot_script.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// The literal display of the page that starts with "#!/bin/sh".
std::string Script_Of(const std::string& page) {
  // Scans the page line by line and collects the lines between a ".Bd -literal" line and the next
  // ".Ed" line; each new display clears what the one before it left.
  std::istringstream lines(page);
  std::string line, script;
  bool in_display = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".Bd -literal", 0) == 0) {
      in_display = true;
      script.clear();
    } else if (line == ".Ed") {
      // Only a display whose first line is the shebang is returned, and the first such display
      // wins; any other display is dropped at its ".Ed".
      if (script.rfind("#!/bin/sh\n", 0) == 0) return script;
      in_display = false;
    } else if (in_display) {
      script += line + "\n";
    }
  }
  // Reached when no display starts with the shebang, and also when the last display has no ".Ed".
  return "";
}

}  // namespace

const std::string& BootScript::Text() {
  // A function-local static, so the page is read and parsed only on the first call and every later
  // call returns the same string.
  static const std::string text =
      Script_Of(Get_File(std::string(SOURCE_DIR) + "/man/tablecheck.8"));
  return text;
}

BootScript::BootScript(std::string work, std::string root)
    : work_(std::move(work)), root_(std::move(root)) {
  std::string script = Text();
  // Puts the sandbox root in front of every occurrence of each prefix, so the script's device
  // paths, mount points and live table all point below the root.
  for (const char* from : {"/dev/mtdblock", "/sys/mtd", "/etc/raidtab2web"}) {
    // The next search starts past the root just inserted. Example: with root "/r" and "/sys/mtd"
    // found at 10, the match moves to 12 and the search resumes at 10 + 2 + 1 = 13, so the same
    // occurrence is not rooted twice.
    for (std::size_t at = script.find(from); at != std::string::npos;
         at = script.find(from, at + root_.size() + 1))
      script.insert(at, root_);
  }
  Put_File(work_ + "/boot.sh", script);

  std::string emulator;
#ifdef TEST_EMULATOR
  // When the build sets an emulator, the wrapper runs the sandboxed binary through it; otherwise
  // the prefix stays empty.
  emulator = std::string(TEST_EMULATOR) + " ";
#endif
  const std::string bin = work_ + "/bin";
  // The wrapper replaces its own shell with the sandboxed build and passes on every argument
  // unchanged, so the script sees that program's exit status.
  Put_File(bin + "/tablecheck", "#!/bin/sh\nexec " + emulator + SANDBOXED_BIN +
                                    "/tablecheck \"$@\"\n");
  // A new filesystem on a simulated partition: nothing stored on it.
  Put_File(bin + "/mkfs.minix",
           "#!/bin/sh\nfor device; do :; done\n"
           "rm -rf \"$SIM_ROOT/.sim/flash/${device##*/}\"\n"
           "mkdir \"$SIM_ROOT/.sim/flash/${device##*/}\"\n");
  // Both files are written as plain files, so they are made executable here; without this the
  // shell could not run them from PATH.
  for (const char* tool : {"/tablecheck", "/mkfs.minix"})
    fs::permissions(bin + tool, fs::perms::owner_all);
}

int BootScript::Run() const {
  const std::string command = "SIM_ROOT=" + root_ + " PATH=" + work_ +
                              "/bin:" + SIM_BIN + ":$PATH sh " + work_ +
                              "/boot.sh >" + work_ + "/out 2>" + work_ + "/err";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BootScript::Errors() const { return Get_File(work_ + "/err"); }
