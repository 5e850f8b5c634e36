// The command line of volplan, parsed once: eight positional arguments
// and the operation they ask for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What a run does before its commit, by the operation text.
enum class Operation {
  kFreshTable,  // "0": a fresh layout table
  kUpdate,      // "1": newly formatted disks folded into the table
  kRepair,      // "2": a linear array record repaired
  kNone,        // any other text: nothing but the commit
};

// The eight positional arguments, as given, and the operation.
struct CommandLine {
  std::string level1;  // level of the first array, "normal", or a slot name
  std::string level2;  // level of the second array
  std::string config;  // configuration number, "1".."11"
  std::string disks;   // disk count, "2".."4"
  std::string param1;  // param of the first array
  std::string param2;  // param of the second array
  std::string fs;      // filesystem name
  std::string op;      // operation text
  Operation operation = Operation::kNone;  // what `op` asks for
};

// Longest texts a run keeps, whatever its operation.
inline constexpr std::size_t kMaxConfigText = 3;
inline constexpr std::size_t kMaxDiskCountText = 7;
inline constexpr std::size_t kMaxOperationText = 7;

// The operation an operation text asks for, compared exactly.
Operation Operation_Of(std::string_view op);

// The command line of `argv` (program name first), or nothing with fewer
// than eight arguments. Further arguments are ignored.
std::optional<CommandLine> Parse_Arguments(int argc, char** argv);

// Describes the first of config, disks and op that is longer than a run
// keeps; empty when none is.
std::string Kept_Text_Problem(const CommandLine& args);
