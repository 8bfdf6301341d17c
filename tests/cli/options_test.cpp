#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

// One switch and one option with a value; each accepts only what a real one would.
std::vector<Flag> testFlags() {
  return {
      {"r", "", "a switch", "",
       [](std::string_view v) {
         bool on;
         return parseSwitch(v, on);
       }},
      {"n", "number", "a value", "", [](std::string_view v) { return !v.empty() && v != "bad"; }}};
}

// Every failure is an invalid argument whose message is the error line, byte for byte;
// an unknown name that could move the cursor or colour the terminal shows quoted.
TEST(ScanFlags, FailuresAreInvalidArgumentsWithTheErrorLine) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  } cases[] = {
      {{"-x", "f"}, "flag provided but not defined: -x"},
      {{"--long-name=1"}, "flag provided but not defined: -long-name"},
      {{"-\x1b[2J"}, R"(flag provided but not defined: -"\x1b[2J")"},
      {{"-bad\xff"}, R"(flag provided but not defined: -"bad\xff")"},
      {{"-\"q"}, R"(flag provided but not defined: -"\"q")"},
      {{"-n=bad"}, "invalid value \"bad\" for flag -n: parse error"},
      {{"-n"}, "flag needs an argument: -n"},
      {{"-r=yes"}, "invalid boolean value \"yes\" for -r: parse error"},
      {{"---n"}, "bad flag syntax: ---n"},
  };
  for (const Case& c : cases) {
    const FlagScan s = scanFlags(c.argv, 0, testFlags());
    EXPECT_EQ(s.outcome, ScanOutcome::Failed) << c.line;
    EXPECT_EQ(s.error.kind(), vorp::ErrorKind::invalidArgument) << c.line;
    EXPECT_EQ(s.error.message(), c.line);
  }
}

TEST(ScanFlags, HelpAndSuccessCarryNoError) {
  const FlagScan help = scanFlags({"-r", "--help", "-x"}, 0, testFlags());
  EXPECT_EQ(help.outcome, ScanOutcome::Help);
  EXPECT_TRUE(help.error.ok());
  const FlagScan done = scanFlags({"prog", "-r", "-n", "3", "file", "-x"}, 1, testFlags());
  EXPECT_EQ(done.outcome, ScanOutcome::Done);
  EXPECT_TRUE(done.error.ok());
  EXPECT_EQ(done.next, 4u);
}

}  // namespace
}  // namespace cli
