// What every program does with its command line before its own work: the
// help and version requests, and the way a command line is refused.
#pragma once

#include <string_view>

// What a command-line argument asks for besides the program's own work.
enum class Request {
  kRun,      // any other text: the program's own work
  kHelp,     // "--help" or "-h"
  kVersion,  // "--version"
};

// The request `argument` makes, compared exactly: "--helpx", "-h " and
// "--version=1" are ordinary texts.
Request Request_Of(std::string_view argument);

// Answers a help or version request on standard output, touching no file
// and running no command: the help is `usage`, a line, followed by
// `details`; the version is the program's name and the project's version
// ("volplan 1.0.0"). Returns the exit status: 0, or 1 when standard output
// could not be written.
int Answer_Request(Request request, std::string_view usage,
                   std::string_view details);

// Refuses the command line: `reason` on standard error, then a last line
// that points to --help. Returns the exit status of a refused command line.
int Refuse_Command_Line(std::string_view reason);
