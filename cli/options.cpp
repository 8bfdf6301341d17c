/*
 * Scans leading command line options against a table of flags and formats that table as help text.
 * scanFlags() hands each value to its flag's set function as it goes, so options ahead of a
 * failing one have already taken effect. parseSwitch() decides which words a switch accepts.
 */
#include "cli/options.h"

#include <algorithm>

#include "base/quote.h"

namespace cli {

// value is left untouched when the word is not recognised.
bool parseSwitch(std::string_view s, bool& value) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"})
    if (s == t) return value = true, true;
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"})
    if (s == f) return value = false, true;
  return false;
}

FlagScan scanFlags(const std::vector<std::string>& argv, size_t first,
                   const std::vector<Flag>& flags) {
  FlagScan r;
  // Returns a copy of r with next still 0, since next is set only when the scan succeeds.
  auto fail = [&](std::string line) {
    r.outcome = ScanOutcome::Failed;
    r.error = vorp::Error::make(vorp::ErrorKind::invalidArgument, std::move(line));
    return r;
  };
  size_t i = first;
  while (i < argv.size()) {
    const std::string& a = argv[i];
    if (a.size() < 2 || a[0] != '-') break;  // the first other argument ("-" alone is one)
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
    // Only the first "=" splits: "-a=b=c" gives a the value "b=c", and "-a=" gives it an empty
    // value.
    if (size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const Flag* flag = nullptr;
    // The search runs to the end, so the last of several flags with one name wins.
    for (const Flag& f : flags)
      if (f.name == name) flag = &f;
    if (!flag) {
      if (name == "h" || name == "help") {
        r.outcome = ScanOutcome::Help;
        return r;
      }
      return fail("flag provided but not defined: -" + base::quoteIfUnprintable(name));
    }
    if (flag->kind.empty()) {
      // A switch never takes the next argument: in "-p false", p becomes true and "false" ends the
      // options.
      if (!hasValue) value = "true";
      bool ignored;
      if (!parseSwitch(value, ignored) || !flag->set(value))
        return fail("invalid boolean value " + base::quoteString(value) + " for -" + name +
                    ": parse error");
      continue;
    }
    if (!hasValue && i < argv.size()) {
      // The next argument is taken whatever it looks like, even if it starts with a dash or is
      // "--".
      value = argv[i++];
      hasValue = true;
    }
    if (!hasValue) return fail("flag needs an argument: -" + name);
    if (!flag->set(value))
      return fail("invalid value " + base::quoteString(value) + " for flag -" + name +
                  ": parse error");
  }
  // Keeps next within argv even when first was already past its end.
  r.next = std::min(i, argv.size());
  return r;
}

std::string flagList(const std::vector<Flag>& flags) {
  std::string out;
  for (const Flag& f : flags) {
    std::string line = "  -" + f.name;
    // Added before the length test, so an option with a kind always puts its help on the second
    // line.
    if (!f.kind.empty()) line += " " + f.kind;
    // A short switch ("  -p") keeps its help on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    line += f.help;
    if (!f.defaultText.empty()) line += " (default " + f.defaultText + ")";
    out += line + "\n";
  }
  return out;
}

}  // namespace cli
