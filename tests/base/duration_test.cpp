/*
 * Checks duration texts against exact nanosecond counts in both directions: what parseDuration
 * accepts, what it refuses by returning no value, and what formatDuration writes.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using base::formatDuration;
using base::parseDuration;
using std::chrono::nanoseconds;

constexpr int64_t kMs = 1000000, kS = 1000000000;

// INT64_MIN is a case of its own because its digits are one more than INT64_MAX can hold.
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
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(d->count(), c.ns) << c.text;
  }
}

TEST(Duration, RejectsMalformedTexts) {
  // "0" may stand without a unit, but "1" and "10" may not. Two of these are well formed and fail
  // by overflow alone.
  for (const char* text : {"", "-", "+", "1", "10", "s", ".s", "1x", "1 s", "1s2", "1.2.3s", "--1s",
                           "9223372036854775808ns", "1e3s", "100000000000000h", " 1s"}) {
    EXPECT_FALSE(parseDuration(text).has_value()) << '"' << text << '"';
  }
}

// From a minute up the smaller units are written even when zero: 7200 s gives 2h0m0s.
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

}  // namespace
