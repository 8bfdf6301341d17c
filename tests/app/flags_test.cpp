#include "app/flags.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using std::chrono::nanoseconds;

constexpr int64_t kMs = 1000000, kS = 1000000000;

TEST(Duration, ParsesValidTexts) {
  struct Case {
    const char* text;
    int64_t ns;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"500ms", 500 * kMs},
      {"1.5s", 1500 * kMs},
      {".5s", 500 * kMs},
      {"1.s", kS},
      {"1m30s", 90 * kS},
      {"-1s", -kS},
      {"+2h", 7200 * kS},
      {"3us", 3000},
      {"3\xC2\xB5s", 3000},
      {"3\xCE\xBCs", 3000},
      {"7ns", 7},
      {"1h1m1s1ms1us1ns", 3661 * kS + kMs + 1000 + 1},
      {"9223372036854775807ns", INT64_MAX},
      {"-9223372036854775808ns", INT64_MIN},
      {"0.000000001s", 1},
  };
  for (const Case& c : cases) {
    auto d = parseDuration(c.text);
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(d->count(), c.ns) << c.text;
  }
}

TEST(Duration, RejectsMalformedTexts) {
  for (const char* text : {"", "-", "+", "1", "10", "s", ".s", "1x", "1 s", "1s2", "1.2.3s", "--1s",
                           "9223372036854775808ns", "1e3s", "100000000000000h", " 1s"}) {
    EXPECT_FALSE(parseDuration(text).has_value()) << '"' << text << '"';
  }
}

TEST(Duration, FormatsInTheShortestUnitForm) {
  struct Case {
    int64_t ns;
    const char* text;
  } cases[] = {
      {0, "0s"},          {kS, "1s"},           {1500 * kMs, "1.5s"},   {90 * kS, "1m30s"},
      {500 * kMs, "500ms"}, {1200000, "1.2ms"}, {3000, "3\xC2\xB5s"},   {7, "7ns"},
      {-kS, "-1s"},       {7200 * kS, "2h0m0s"}, {INT64_MIN, "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDuration(nanoseconds(c.ns)), c.text) << c.ns;
}

TEST(Quote, EscapesLikeAQuotedLiteral) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"a\tb\nc\r\a\b\f\v", R"("a\tb\nc\r\a\b\f\v")"},
      {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
      {std::string("nul\0", 4), R"("nul\x00")"},
      {"h\xC3\xA9llo \xE2\x86\x92", "\"h\xC3\xA9llo \xE2\x86\x92\""},  // printable UTF-8 kept
      {"bad\xFF\xC3", R"("bad\xff\xc3")"},
      {"\xC0\xAF", R"("\xc0\xaf")"},  // overlong form
      {"\xC2\x85", R"("\u0085")"},    // C1 control
  };
  for (const Case& c : cases) EXPECT_EQ(quoteString(c.in), c.out);
}

const std::string kUsage =
    "Usage: dunskip [OPTIONS] <filename(s)>\n"
    "Options:\n"
    "  -readonly\n"
    "    \tOpen the files read-only, under a shared lock\n"
    "  -timeout duration\n"
    "    \tDB file open timeout (default 1s)\n";

struct Parsed {
  CommandLine cl;
  std::string err;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "dunskip");
  std::ostringstream err;
  Parsed p{parseCommandLine(args, "dunskip", err), ""};
  p.err = err.str();
  return p;
}

TEST(CommandLine, UsageTextIsExact) { EXPECT_EQ(usageText("dunskip"), kUsage); }

TEST(CommandLine, AcceptsEveryOptionForm) {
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
    EXPECT_EQ(p.cl.args.ReadOnly, c.readOnly) << c.args[0];
    EXPECT_EQ(p.cl.files, c.files);
  }
}

TEST(CommandLine, RejectsWithTheParsersOwnLineAndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string line;  // empty: the usage text alone
  } cases[] = {
      {{"-x", "a.db"}, "flag provided but not defined: -x\n"},
      {{"--verbose=1"}, "flag provided but not defined: -verbose\n"},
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
    EXPECT_EQ(p.err, c.line + kUsage) << c.args[0];
  }
}

}  // namespace
