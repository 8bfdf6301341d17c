// The command line of a small program of the project (the demo generator, the tree dumper,
// the benchmarks): options as scanFlags reads them, then a number of operands. Asking for
// help is an answer (the usage on standard output, status 0); an unknown option or a wrong
// number of operands is an error (its line and the usage on standard error, status 2), so
// that no mistyped option is ever taken for a file name.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/options.h"

namespace cli {

struct ProgramLine {
  // The first lines of the usage text ("Usage: dump_tree FILE\n" and what it does); the
  // option list follows when there are options.
  std::string usage;
  std::vector<Flag> flags;
  size_t minOperands = 0;
  size_t maxOperands = 0;
};

struct ProgramArgs {
  // Set when the program ends here with this status (help, or a usage error).
  std::optional<int> exitStatus;
  std::vector<std::string> operands;
};

// Scans argv[1..] (argv[0] is not read) against line.
ProgramArgs parseProgramLine(const std::vector<std::string>& argv, const ProgramLine& line,
                             std::ostream& out, std::ostream& err);

// As above, for main's arguments and the process's standard streams.
ProgramArgs parseProgramLine(int argc, char** argv, const ProgramLine& line);

}  // namespace cli
