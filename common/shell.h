// Shell commands, run as the standard `system` function runs them and waited
// for. Their results are reported back but the system's own steps never
// act on them, except where a program's caller needs the status.
#pragma once

#include <string>

// Runs `command` as /bin/sh would and returns a wait status as `system`
// does. A plain command (words of letters, digits and ./_-+, between
// blanks) is started directly, without a shell process; anything else goes
// through `system`. Standard output is flushed first, so the program's
// messages and the command's own output reach the caller in the order they
// happened.
int Run_Shell(const std::string& command);
