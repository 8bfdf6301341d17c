#include "app/flags.h"

#include "base/duration.h"
#include "base/options.h"

using base::formatDuration;
using base::parseDuration;

namespace {

// The options, bound to where their values go (nowhere for the option list).
std::vector<base::Flag> flags(Args* args) {
  return {{"readonly", "", "Open the files read-only, under a shared lock", "",
           [args](std::string_view v) {
             bool on = false;
             if (!base::parseSwitch(v, on)) return false;
             if (args) args->ReadOnly = on;
             return true;
           }},
          {"timeout", "duration", "DB file open timeout", formatDuration(DefaultDBOpenTimeout),
           [args](std::string_view v) {
             auto d = parseDuration(v);
             if (d && args) args->DBOpenTimeout = *d;
             return d.has_value();
           }}};
}

}  // namespace

std::string usageText(const std::string& programName) {
  return "Usage: " + programName + " [OPTIONS] <filename(s)>\nOptions:\n" + base::flagList(flags(nullptr));
}

CommandLine parseCommandLine(const std::vector<std::string>& argv, const std::string& programName,
                             std::ostream& err) {
  CommandLine cl;
  const base::FlagScan scan = base::scanFlags(argv, 1, flags(&cl.args));
  if (scan.outcome != base::ScanOutcome::Done) {
    if (!scan.error.empty()) err << scan.error << '\n';
    err << usageText(programName);
    return cl;  // ok stays false
  }
  cl.files.assign(argv.begin() + long(scan.next), argv.end());
  cl.ok = true;
  return cl;
}
