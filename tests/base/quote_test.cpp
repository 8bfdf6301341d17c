#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

}  // namespace
