#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::quoteIfUnprintable;
using base::quoteString;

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

}  // namespace
