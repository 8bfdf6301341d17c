/*
 * Turns argv into a CommandLine by way of one option table. The table is bound to an Args for
 * parsing and to nothing for the usage text, so both share the same names and defaults. A scan
 * that does not finish writes the usage to err and leaves ok false; otherwise the arguments after
 * the options become the file list.
 */
#include "app/flags.h"

#include "base/duration.h"
#include "cli/options.h"

using base::formatDuration;
using base::parseDuration;

namespace {

// A switch that sets *target (when there is one: nowhere for the option list).
std::function<bool(std::string_view)> setSwitch(bool* target) {
  // The lambda keeps the bare pointer, so the Args must outlive the table. A text parseSwitch
  // refuses leaves the target as it was.
  return [target](std::string_view v) {
    bool on = false;
    if (!cli::parseSwitch(v, on)) return false;
    if (target) *target = on;
    return true;
  };
}

// The options, bound to where their values go (nowhere for the option list).
std::vector<cli::Flag> flags(Args* args) {
  return {{"readonly", "", "Open the files read-only, under a shared lock", "",
           setSwitch(args ? &args->ReadOnly : nullptr)},
          {"timeout", "duration", "DB file open timeout", formatDuration(DefaultDBOpenTimeout),
           [args](std::string_view v) {
             auto d = parseDuration(v);
             if (d && args) args->DBOpenTimeout = *d;
             return d.has_value();
           }},
          {"mouse", "", "Take the mouse's wheel and clicks; false leaves them to the terminal",
           "true", setSwitch(args ? &args->Mouse : nullptr)},
          {"version", "", "Print the program's name and version, then end", "",
           setSwitch(args ? &args->Version : nullptr)}};
}

}  // namespace

std::string usageText(const std::string& programName) {
  return "Usage: " + programName + " [OPTIONS] <filename(s)>\nOptions:\n" +
         cli::flagList(flags(nullptr));
}

CommandLine parseCommandLine(const std::vector<std::string>& argv, const std::string& programName,
                             std::ostream& err) {
  CommandLine cl;
  // The setters write straight into cl.args, so after a failed scan it may hold some of the
  // values.
  const cli::FlagScan scan = cli::scanFlags(argv, 1, flags(&cl.args));
  if (scan.outcome != cli::ScanOutcome::Done) {
    if (scan.error) err << scan.error.message() << '\n';
    err << usageText(programName);
    return cl;  // ok stays false
  }
  // scan.next is an index into argv itself, with argv[0] counted.
  cl.files.assign(argv.begin() + long(scan.next), argv.end());
  cl.ok = true;
  return cl;
}
