#include "cli/program_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace cli {
namespace {

// One file operand, one optional; a value option -n.
ProgramLine testLine(std::string* n) {
  return {"Usage: tool FILE [MORE]\nDoes a thing.\n",
          {{"n", "number", "how many", "3",
            [n](std::string_view v) {
              *n = std::string(v);
              return !v.empty();
            }}},
          1,
          2};
}

const std::string kUsage =
    "Usage: tool FILE [MORE]\nDoes a thing.\nOptions:\n  -n number\n    \thow many (default 3)\n";

// Help is an answer on standard output; every mistake is an error on standard error with
// status 2, and no operand comes back from it (nothing may be created under an option's name).
TEST(ProgramLine, HelpAnswersAndEveryMistakeIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> status;
    std::vector<std::string> operands;
    std::string out, err;
  } cases[] = {
      {{"f"}, std::nullopt, {"f"}, "", ""},
      {{"-n", "5", "f", "g"}, std::nullopt, {"f", "g"}, "", ""},
      {{"--", "--help"}, std::nullopt, {"--help"}, "", ""},
      {{"-h"}, 0, {}, kUsage, ""},
      {{"--help", "f"}, 0, {}, kUsage, ""},
      {{"--bogus", "f"}, 2, {}, "", "flag provided but not defined: -bogus\n" + kUsage},
      {{"-n="}, 2, {}, "", "invalid value \"\" for flag -n: parse error\n" + kUsage},
      {{}, 2, {}, "", kUsage},
      {{"f", "g", "h"}, 2, {}, "", kUsage},
  };
  for (const Case& c : cases) {
    std::string n;
    std::vector<std::string> argv = {"tool"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    const ProgramArgs r = parseProgramLine(argv, testLine(&n), out, err);
    const std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(r.exitStatus, c.status) << shown;
    EXPECT_EQ(r.operands, c.operands) << shown;
    EXPECT_EQ(out.str(), c.out) << shown;
    EXPECT_EQ(err.str(), c.err) << shown;
  }
}

TEST(ProgramLine, WithoutOptionsTheUsageHasNoOptionList) {
  std::ostringstream out, err;
  const ProgramArgs r = parseProgramLine({"t", "-h"}, {"Usage: t FILE\n", {}, 1, 1}, out, err);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(out.str(), "Usage: t FILE\n");
}

}  // namespace
}  // namespace cli
