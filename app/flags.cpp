#include "app/flags.h"

#include "base/duration.h"
#include "base/quote.h"

using base::formatDuration;
using base::parseDuration;
using base::quoteString;

namespace {

std::optional<bool> parseBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"})
    if (s == t) return true;
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"})
    if (s == f) return false;
  return std::nullopt;
}

}  // namespace

std::string usageText(const std::string& programName) {
  return "Usage: " + programName + " [OPTIONS] <filename(s)>\nOptions:\n" +
         "  -readonly\n    \tOpen the files read-only, under a shared lock\n" +
         "  -timeout duration\n    \tDB file open timeout (default " +
         formatDuration(DefaultDBOpenTimeout) + ")\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& argv, const std::string& programName,
                             std::ostream& err) {
  CommandLine cl;
  auto fail = [&](const std::string& line) {
    if (!line.empty()) err << line << '\n';
    err << usageText(programName);
    return cl;  // ok stays false
  };
  size_t i = 1;
  while (i < argv.size()) {
    const std::string& a = argv[i];
    if (a.size() < 2 || a[0] != '-') break;  // first file name ("-" alone is one)
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) {  // "--" ends the options and is dropped
        i++;
        break;
      }
    }
    std::string name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + a);
    i++;
    bool hasValue = false;
    std::string value;
    if (size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    if (name == "readonly") {
      // A switch takes its value only after an equals sign.
      const std::optional<bool> on = hasValue ? parseBool(value) : true;
      if (!on) return fail("invalid boolean value " + quoteString(value) + " for -" + name + ": parse error");
      cl.args.ReadOnly = *on;
      continue;
    }
    if (name != "timeout") {
      if (name == "h" || name == "help") return fail("");
      return fail("flag provided but not defined: -" + name);
    }
    if (!hasValue && i < argv.size()) {
      value = argv[i++];
      hasValue = true;
    }
    if (!hasValue) return fail("flag needs an argument: -" + name);
    auto d = parseDuration(value);
    if (!d) return fail("invalid value " + quoteString(value) + " for flag -" + name + ": parse error");
    cl.args.DBOpenTimeout = *d;
  }
  cl.files.assign(argv.begin() + std::min(i, argv.size()), argv.end());
  cl.ok = true;
  return cl;
}
