// The option syntax both programs share: options come first, each with one or two dashes,
// a value after "=" or as the next argument (a switch takes none, or "=true"/"=false");
// "--" or the first argument that is not an option ends them. Error lines and the option
// list are the scanner's own, written exactly as callers and scripts expect them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vorp/errors.h"

namespace cli {

struct Flag {
  std::string name;
  // The kind of value shown in the option list ("duration"); empty for a switch.
  std::string kind;
  std::string help;
  // The default shown as " (default ...)" after the help; empty shows none.
  std::string defaultText;
  // Takes the value ("true" or "false" for a switch); false when it is malformed.
  std::function<bool(std::string_view value)> set;
};

enum class ScanOutcome { Done, Help, Failed };

struct FlagScan {
  ScanOutcome outcome = ScanOutcome::Done;
  size_t next = 0;    // the first argument after the options
  vorp::Error error;  // set exactly when Failed: kind invalidArgument, the message is the
                      // error line without its line feed
};

// Scans argv[first..] for options; h and help ask for help unless flags defines them.
FlagScan scanFlags(const std::vector<std::string>& argv, size_t first,
                   const std::vector<Flag>& flags);

// Two lines per option: "  -name kind" and "    \thelp (default ...)"; a one-letter switch
// keeps its help on its own line after a tab.
std::string flagList(const std::vector<Flag>& flags);

// The value of a switch: 1, t, T, true, TRUE, True, 0, f, F, false, FALSE, False.
bool parseSwitch(std::string_view s, bool& value);

}  // namespace cli
