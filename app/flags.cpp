#include "app/flags.h"

#include "base/duration.h"
#include "cli/options.h"

using base::formatDuration;
using base::parseDuration;

namespace {

// The options, bound to where their values go (nowhere for the option list).
std::vector<cli::Flag> flags(Args* args) {
  return {{"readonly", "", "Open the files read-only, under a shared lock", "",
           [args](std::string_view v) {
             bool on = false;
             if (!cli::parseSwitch(v, on)) return false;
             if (args) args->ReadOnly = on;
             return true;
           }},
          {"timeout", "duration", "DB file open timeout", formatDuration(DefaultDBOpenTimeout),
           [args](std::string_view v) {
             auto d = parseDuration(v);
             if (d && args) args->DBOpenTimeout = *d;
             return d.has_value();
           }},
          {"mouse", "", "Take the mouse's wheel and clicks; false leaves them to the terminal",
           "true", [args](std::string_view v) {
             bool on = true;
             if (!cli::parseSwitch(v, on)) return false;
             if (args) args->Mouse = on;
             return true;
           }}};
}

}  // namespace

std::string usageText(const std::string& programName) {
  return "Usage: " + programName + " [OPTIONS] <filename(s)>\nOptions:\n" +
         cli::flagList(flags(nullptr));
}

CommandLine parseCommandLine(const std::vector<std::string>& argv, const std::string& programName,
                             std::ostream& err) {
  CommandLine cl;
  const cli::FlagScan scan = cli::scanFlags(argv, 1, flags(&cl.args));
  if (scan.outcome != cli::ScanOutcome::Done) {
    if (scan.error) err << scan.error.message() << '\n';
    err << usageText(programName);
    return cl;  // ok stays false
  }
  cl.files.assign(argv.begin() + long(scan.next), argv.end());
  cl.ok = true;
  return cl;
}
