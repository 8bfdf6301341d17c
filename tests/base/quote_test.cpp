#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::quoteIfUnprintable;
using base::quoteString;
using base::unquoteString;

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

// Ordinary names stay byte for byte; a name that could put a control sequence on a
// terminal, or is not UTF-8, or could pass for a quoted one, is quoted.
TEST(Quote, NamesAreQuotedOnlyWhenUnprintable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"db/a b \\x.vorp", "db/a b \\x.vorp"},
      {"caf\xC3\xA9 \xE2\x86\x92.db", "caf\xC3\xA9 \xE2\x86\x92.db"},
      {"say \"hi\"", "say \"hi\""},
      {"\x1b]0;title\x07", R"("\x1b]0;title\a")"},
      {"two\nlines", R"("two\nlines")"},
      {"a\tb", R"("a\tb")"},
      {"bad\xFF", R"("bad\xff")"},
      {"csi\xC2\x9B", R"("csi\u009b")"},  // C1 control
      {"\"quoted\"", R"("\"quoted\"")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoteIfUnprintable(c.in), c.out) << quoteString(c.in);
}

// What quoteString writes reads back as the same bytes; texts of any other form are refused.
TEST(Quote, UnquoteReadsBackWhatQuoteWrites) {
  const std::string all = [] {
    std::string s;
    for (int b = 0; b < 256; b++) s += static_cast<char>(b);
    return s;
  }();
  for (const std::string& bytes :
       {std::string(), std::string("\0", 1), all, std::string("\"\\\a\b\f\n\r\t\v"),
        std::string("\xC2\x85\xC2\xAD\xEF\xBB\xBF"), std::string("caf\xC3\xA9 \xE2\x86\x92"),
        std::string("\xE2\x86\xF0\x9F"), std::string("\\x41")})
    EXPECT_EQ(unquoteString(quoteString(bytes)), bytes) << quoteString(bytes);
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {R"("\x41\X")", std::nullopt},  // an escape quoteString does not write
      {R"("\x4")", std::nullopt},
      {R"("\xZZ")", std::nullopt},
      {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
      {R"("\ud800")", std::nullopt},
      {R"("a"b")", std::nullopt},
      {R"("ends in a backslash\")", std::nullopt},
      {R"("no end)", std::nullopt},
      {R"(no start")", std::nullopt},
      {"\"", std::nullopt},
      {"", std::nullopt},
      {R"("\x41")", "A"},  // escapes that quoteString would not need are read too
  };
  for (const Case& c : cases) EXPECT_EQ(unquoteString(c.in), c.out) << c.in;
}

}  // namespace
