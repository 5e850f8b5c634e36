// Shell commands, run through the standard `system` function and waited
// for. Their results are reported back but the system's own steps never
// act on them, except where a program's caller needs the status.
#pragma once

#include <string>

// Runs `command` with /bin/sh and returns what `system` returned. Standard
// output is flushed first, so the program's messages and the command's own
// output reach the caller in the order they happened.
int Run_Shell(const std::string& command);
