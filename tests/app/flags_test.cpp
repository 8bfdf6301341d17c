/*
 * Runs parseCommandLine on argument lists and compares the result flag, the option values, the
 * file names and the error text with what each table row expects. Each test goes through parse(),
 * which adds the program name and captures the error stream, except the one that compares
 * usageText directly. Accepted rows check the parsed fields, while rejected rows check the exact
 * message followed by the usage text, so a change of wording in either fails here.
 */
#include "app/flags.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/app/usage_text.h"

namespace {

using std::chrono::nanoseconds;

// Nanosecond counts, the unit in which the tests compare DBOpenTimeout.count().
constexpr int64_t kMs = 1000000, kS = 1000000000;

using app_test::kUsage;

struct Parsed {
  CommandLine cl;
  std::string err;
};

// Takes args by value because it puts the program name in front, as in argv; the tables therefore
// list only what follows it. The error text is read from the stream after the call has written it.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "dunskip");
  std::ostringstream err;
  Parsed p{parseCommandLine(args, "dunskip", err), ""};
  p.err = err.str();
  return p;
}

TEST(CommandLine, UsageTextIsExact) { EXPECT_EQ(usageText("dunskip"), kUsage); }

TEST(CommandLine, AcceptsEveryOptionForm) {
  // The 1m30s row adds its units: 60 + 30 gives 90 * kS. A negative duration is accepted, a lone
  // "-" is a file name, and the first "--" ends the options and is dropped, so a second one is
  // kept as a file name.
  struct Case {
    std::vector<std::string> args;
    int64_t timeout;
    std::vector<std::string> files;
  } cases[] = {
      {{}, kS, {}},
      {{"a.db"}, kS, {"a.db"}},
      {{"-timeout", "500ms", "a.db"}, 500 * kMs, {"a.db"}},
      {{"--timeout", "2s", "a.db"}, 2 * kS, {"a.db"}},
      {{"-timeout=1m30s", "a.db", "b.db"}, 90 * kS, {"a.db", "b.db"}},
      {{"--timeout=-1s", "a.db"}, -kS, {"a.db"}},
      {{"-timeout=1s", "-timeout", "3s", "x"}, 3 * kS, {"x"}},  // the last one wins
      // Parsing stops at the first file name: what follows is taken as file names too.
      {{"a.db", "-timeout", "5s"}, kS, {"a.db", "-timeout", "5s"}},
      {{"--", "-timeout", "x"}, kS, {"-timeout", "x"}},
      {{"-timeout", "2s", "--", "--"}, 2 * kS, {"--"}},
      {{"-", "b"}, kS, {"-", "b"}},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    // The message shows p.err rather than args[0], because the first row has no arguments.
    EXPECT_TRUE(p.cl.ok) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.cl.args.DBOpenTimeout.count(), c.timeout);
    EXPECT_EQ(p.cl.files, c.files);
  }
}

TEST(CommandLine, ReadOnlyIsASwitchWithAnOptionalValue) {
  struct Case {
    std::vector<std::string> args;
    bool readOnly;
    std::vector<std::string> files;
  } cases[] = {
      {{"a.db"}, false, {"a.db"}},
      {{"-readonly", "a.db"}, true, {"a.db"}},
      {{"--readonly", "-timeout", "2s", "a.db"}, true, {"a.db"}},
      {{"-readonly=false", "a.db"}, false, {"a.db"}},
      {{"-readonly=T", "-readonly=0", "a.db"}, false, {"a.db"}},  // the last one wins
      {{"-readonly", "true"}, true, {"true"}},  // a following word is a file name
      {{"a.db", "-readonly"}, false, {"a.db", "-readonly"}},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_TRUE(p.cl.ok) << p.err;
    // Every row here needs at least one argument, since the message reads args[0].
    EXPECT_EQ(p.cl.args.ReadOnly, c.readOnly) << c.args[0];
    EXPECT_EQ(p.cl.files, c.files);
  }
}

TEST(CommandLine, MouseIsASwitchThatIsOnUnlessTurnedOff) {
  const struct {
    std::vector<std::string> args;
    bool mouse;
  } cases[] = {
      {{"a.db"}, true},
      {{"-mouse=false", "a.db"}, false},
      {{"--mouse=0", "-readonly", "a.db"}, false},
      {{"-mouse", "a.db"}, true},
      {{"-mouse=false", "-mouse", "a.db"}, true},  // the last one wins
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_TRUE(p.cl.ok) << p.err;
    EXPECT_EQ(p.cl.args.Mouse, c.mouse) << c.args[0];
    EXPECT_EQ(p.cl.files, std::vector<std::string>{"a.db"});
  }
  // Only certain spellings count as boolean: "off" is refused, where "false" and "0" above are
  // taken.
  EXPECT_EQ(parse({"-mouse=off", "a.db"}).err,
            "invalid boolean value \"off\" for -mouse: parse error\n" + kUsage);
}

// A switch's value comes only after "=": the next argument is a file name, as the manual
// says, also when it reads like a value.
TEST(CommandLine, TheArgumentAfterASwitchIsNeverItsValue) {
  for (const std::string sw : {"-mouse", "-readonly", "--mouse"}) {
    Parsed p = parse({sw, "false", "a.db"});
    ASSERT_TRUE(p.cl.ok) << p.err;
    // Both switches must end up true. Had "false" been taken as the value, the field would be
    // false and the word missing from the files.
    EXPECT_TRUE(sw.find("mouse") == std::string::npos ? p.cl.args.ReadOnly : p.cl.args.Mouse) << sw;
    EXPECT_EQ(p.cl.files, (std::vector<std::string>{"false", "a.db"})) << sw;
  }
}

// -version needs no file name; what follows the options is kept as usual.
TEST(CommandLine, VersionIsASwitch) {
  struct Case {
    std::vector<std::string> args;
    bool version;
  } cases[] = {
      {{"-version"}, true},
      {{"--version", "a.db"}, true},
      {{"-version=false", "a.db"}, false},
      {{"a.db", "-version"}, false},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_TRUE(p.cl.ok) << p.err;
    EXPECT_EQ(p.cl.args.Version, c.version) << testing::PrintToString(c.args);
  }
  EXPECT_FALSE(parse({"-version=maybe"}).cl.ok);
}

TEST(CommandLine, RejectsWithTheParsersOwnLineAndTheUsage) {
  // An unknown option is reported with one dash and without its value, so --verbose=1 gives
  // -verbose, and a name with control bytes is quoted and escaped. "-timeout=" has a value, the
  // empty one, so it is invalid rather than missing. Asking for help also leaves ok false, but
  // adds no line of its own.
  struct Case {
    std::vector<std::string> args;
    std::string line;  // empty: the usage text alone
  } cases[] = {
      {{"-x", "a.db"}, "flag provided but not defined: -x\n"},
      {{"--verbose=1"}, "flag provided but not defined: -verbose\n"},
      {{"-\x1b]0;t\a"}, "flag provided but not defined: -\"\\x1b]0;t\\a\"\n"},
      {{"-timeout", "soon", "a.db"}, "invalid value \"soon\" for flag -timeout: parse error\n"},
      {{"-timeout=1", "a.db"}, "invalid value \"1\" for flag -timeout: parse error\n"},
      {{"-timeout="}, "invalid value \"\" for flag -timeout: parse error\n"},
      {{"-timeout=a\"b\n"}, "invalid value \"a\\\"b\\n\" for flag -timeout: parse error\n"},
      {{"-timeout"}, "flag needs an argument: -timeout\n"},
      {{"---timeout", "1s"}, "bad flag syntax: ---timeout\n"},
      {{"-=1s"}, "bad flag syntax: -=1s\n"},
      {{"-readonly=yes", "a.db"}, "invalid boolean value \"yes\" for -readonly: parse error\n"},
      {{"-readonly="}, "invalid boolean value \"\" for -readonly: parse error\n"},
      {{"-h", "a.db"}, ""},
      {{"--help"}, ""},
      {{"-help=x"}, ""},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.cl.ok) << c.args[0];
    // Comparing the whole text also proves that the line comes before the usage and that nothing
    // else is written.
    EXPECT_EQ(p.err, c.line + kUsage) << c.args[0];
  }
}

}  // namespace
