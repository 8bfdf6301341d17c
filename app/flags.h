// The command line: options first, then file names. The options: the lock time-out, whose
// value is a duration such as 500ms, 1.5s or 1m30s, the switches readonly and mouse, and
// the switch version (which needs no file name). Error lines and the usage text are the
// parser's own and are written exactly as callers and scripts expect them.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::chrono::nanoseconds DefaultDBOpenTimeout{1'000'000'000};

struct Args {
  std::chrono::nanoseconds DBOpenTimeout = DefaultDBOpenTimeout;
  // Every file is opened read-only under a shared lock and never created.
  bool ReadOnly = false;
  // The terminal reports the mouse's clicks and wheel to the program while it runs.
  bool Mouse = true;
  // Print the program's name and version on standard output and end (status 0).
  bool Version = false;
};

struct CommandLine {
  // False when parsing failed or help was asked for; the usage text has then been written
  // and the program ends with status 2.
  bool ok = false;
  Args args;
  std::vector<std::string> files;  // everything after the options, exactly as given
};

// Parses argv[1..] (argv[0] is not read). Error lines and the usage text go to err.
CommandLine parseCommandLine(const std::vector<std::string>& argv, const std::string& programName,
                             std::ostream& err);

// "Usage: <name> [OPTIONS] <filename(s)>", "Options:" and the option list, by name.
std::string usageText(const std::string& programName);
