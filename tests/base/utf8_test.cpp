/*
 * Checks the two ways of walking UTF-8, which differ on ill-formed input, and the encoder.
 * decodeUtf8 gives one replacement character for each bad byte, while utf8Step takes a truncated
 * sequence as one step: E2 86 at the end of a text is two replacements for the first and a single
 * step of length 2 for the second.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// decodeUtf8 moves pos itself, and the loop ends only because it advances on invalid bytes too.
std::vector<char32_t> decodeAll(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t pos = 0; pos < s.size();) out.push_back(base::decodeUtf8(s, pos));
  return out;
}

struct DecodeCase {
  const char* name;
  std::string input;
  std::vector<char32_t> expected;
};

TEST(Utf8, DecodesValidAndReplacesInvalidBytesOneAtATime) {
  constexpr char32_t bad = base::replacementChar;
  const std::vector<DecodeCase> cases = {
      {"ascii", "abc", {U'a', U'b', U'c'}},
      {"two bytes", "h\xC3\xA9llo", {U'h', U'é', U'l', U'l', U'o'}},
      {"three bytes", "\xE2\x86\x92", {U'→'}},
      {"four bytes", "\xF0\x9F\x98\x80", {U'\U0001F600'}},
      {"lone continuation", "a\x80" "b", {U'a', bad, U'b'}},
      {"truncated at end", "a\xE2\x86", {U'a', bad, bad}},
      {"lead then ascii", "\xC3" "a", {bad, U'a'}},
      {"overlong", "\xC0\xAF", {bad, bad}},
      {"surrogate", "\xED\xA0\x80", {bad, bad, bad}},
      {"above range", "\xF4\x90\x80\x80", {bad, bad, bad, bad}},
      {"invalid lead", "\xFF" "z", {bad, U'z'}},
      {"nul byte", std::string("a\0b", 3), {U'a', U'\0', U'b'}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeAll(c.input), c.expected) << c.name;
}

// The steps of a walk: each valid sequence whole, each ill-formed one as its maximal subpart.
TEST(Utf8, StepsOverMaximalSubparts) {
  // After E0, F0, ED or F4 some continuation bytes are already impossible, so in E0 80 the lead
  // byte is a step alone and 80 another.
  const struct {
    const char* name;
    std::string input;
    std::vector<size_t> lengths;  // of the steps
    std::vector<bool> valid;
  } cases[] = {
      {"valid of each length",
       "a\xC3\xA9\xE2\x86\x92\xF0\x9F\x98\x80",
       {1, 2, 3, 4},
       {true, true, true, true}},
      {"a lone continuation byte", "\x80", {1}, {false}},
      {"bytes that start nothing", "\xC0\xC1\xF5\xFF", {1, 1, 1, 1}, {false, false, false, false}},
      {"overlong after E0 and F0", "\xE0\x80\xF0\x80", {1, 1, 1, 1}, {false, false, false, false}},
      {"surrogate and above range", "\xED\xA0\xF4\x90", {1, 1, 1, 1}, {false, false, false, false}},
      {"truncated by another byte",
       "\xE2\x86z\xF0\x9F\x98\xC3\xA9",
       {2, 1, 3, 2},
       {false, true, false, true}},
      {"truncated at the end", "\xF0\x9F\x98", {3}, {false}},
  };
  for (const auto& c : cases) {
    std::vector<size_t> lengths;
    std::vector<bool> valid;
    for (size_t pos = 0; pos < c.input.size();) {
      const base::Utf8Step step = base::utf8Step(c.input, pos);
      lengths.push_back(step.length);
      valid.push_back(step.valid);
      // Holds as long as no case contains a correctly encoded replacement character, which would
      // be valid and have the same code point.
      EXPECT_EQ(step.cp == base::replacementChar, !step.valid) << c.name;
      // The step's length carries the walk: in the mixed truncated case the steps start at 0, 2, 3
      // and 6.
      pos += step.length;
    }
    EXPECT_EQ(lengths, c.lengths) << c.name;
    EXPECT_EQ(valid, c.valid) << c.name;
  }
}

TEST(Utf8, EncodeRoundTripsAndReplacesNonScalars) {
  for (char32_t cp : {U'a', U'é', U'→', U'\U0001F600', U'\U0010FFFF'}) {
    const std::string s = base::encodeUtf8(cp);
    size_t pos = 0;
    EXPECT_EQ(base::decodeUtf8(s, pos), cp);
    // The decoder must consume exactly the bytes the encoder wrote.
    EXPECT_EQ(pos, s.size());
  }
  // A surrogate and the first value past U+10FFFF both become the three bytes of U+FFFD.
  EXPECT_EQ(base::encodeUtf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(base::encodeUtf8(0x110000), "\xEF\xBF\xBD");
}

}  // namespace
