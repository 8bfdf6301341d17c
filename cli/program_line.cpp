/*
 * Turns an argument vector into operands or an exit status: scanFlags takes the options, and what
 * follows them must fit the operand range of the ProgramLine.
 */
#include "cli/program_line.h"

#include <iostream>

namespace cli {

namespace {

std::string usageText(const ProgramLine& line) {
  if (line.flags.empty()) return line.usage;
  // The heading is appended directly, so usage must end with its own newline.
  return line.usage + "Options:\n" + flagList(line.flags);
}

}  // namespace

ProgramArgs parseProgramLine(const std::vector<std::string>& argv, const ProgramLine& line,
                             std::ostream& out, std::ostream& err) {
  ProgramArgs r;
  const FlagScan scan = scanFlags(argv, 1, line.flags);
  if (scan.outcome == ScanOutcome::Help) {
    out << usageText(line);
    r.exitStatus = 0;
    return r;
  }
  if (scan.outcome == ScanOutcome::Done) {
    r.operands.assign(argv.begin() + static_cast<std::ptrdiff_t>(scan.next), argv.end());
    // Both bounds are inclusive; exitStatus stays unset here, which tells the caller to go on.
    if (r.operands.size() >= line.minOperands && r.operands.size() <= line.maxOperands) return r;
    // With both bounds 1, two operands end here and fall through to status 2.
    r.operands.clear();
  }
  if (scan.error) err << scan.error.message() << '\n';
  err << usageText(line);
  r.exitStatus = 2;
  return r;
}

ProgramArgs parseProgramLine(int argc, char** argv, const ProgramLine& line) {
  return parseProgramLine(std::vector<std::string>(argv, argv + argc), line, std::cout, std::cerr);
}

}  // namespace cli
