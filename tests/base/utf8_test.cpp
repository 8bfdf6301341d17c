#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

TEST(Utf8, EncodeRoundTripsAndReplacesNonScalars) {
  for (char32_t cp : {U'a', U'é', U'→', U'\U0001F600', U'\U0010FFFF'}) {
    const std::string s = base::encodeUtf8(cp);
    size_t pos = 0;
    EXPECT_EQ(base::decodeUtf8(s, pos), cp);
    EXPECT_EQ(pos, s.size());
  }
  EXPECT_EQ(base::encodeUtf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(base::encodeUtf8(0x110000), "\xEF\xBF\xBD");
}

}  // namespace
