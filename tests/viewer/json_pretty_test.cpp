// The JSON layout on a table of values: two-space indents, keys in their given order,
// strings and numbers as they are; the first byte that is not JSON named; the cost bounded.
#include "viewer/json_pretty.h"

#include <gtest/gtest.h>

namespace {

TEST(PrettyJson, LaysOutEveryKindOfValue) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"42", "42"},
      {" \t\r\ntrue \n", "true"},
      {"-0.5e+3", "-0.5e+3"},
      {R"("a\"b\\c\u00e9")", R"("a\"b\\c\u00e9")"},
      {"\"caf\xc3\xa9\"", "\"caf\xc3\xa9\""},
      {"[]", "[]"},
      {"{ }", "{}"},
      {"[[]]", "[\n  []\n]"},
      {"[1,null,false]", "[\n  1,\n  null,\n  false\n]"},
      {R"({"z":1,"a":{"k":[true]}})",
       "{\n  \"z\": 1,\n  \"a\": {\n    \"k\": [\n      true\n    ]\n  }\n}"},
      {R"({"a":1,"a":2})", "{\n  \"a\": 1,\n  \"a\": 2\n}"},
  };
  for (const auto& c : cases) {
    const viewer::PrettyJson p = viewer::prettyJson(c.in, 1 << 20);
    EXPECT_TRUE(p.ok) << c.in << ": " << p.error;
    EXPECT_EQ(p.text, c.out) << c.in;
  }
}

TEST(PrettyJson, NamesTheFirstByteThatIsNotJson) {
  const struct {
    std::string in, error;
  } cases[] = {
      {"", "Not JSON: an early end at byte 0"},
      {"[", "Not JSON: an early end at byte 1"},
      {"01", "Not JSON: text after the value at byte 1"},
      {"[1 2]", "Not JSON: a missing ',' or bracket at byte 3"},
      {R"({"a" 1})", "Not JSON: a missing ':' at byte 5"},
      {R"({1:2})", "Not JSON: a key that is not a string at byte 1"},
      {"\"abc", "Not JSON: an unended string at byte 4"},
      {"\"a\x01\"", "Not JSON: a control byte in a string at byte 2"},
      {R"("\x")", "Not JSON: a bad escape at byte 2"},
      {R"("\u12g4")", R"(Not JSON: a bad \u escape at byte 2)"},
      {"tru", "Not JSON: an unexpected byte at byte 0"},
      {"-", "Not JSON: a bad number at byte 1"},
      {"1.", "Not JSON: a bad number at byte 2"},
      {"[1]]", "Not JSON: text after the value at byte 3"},
      {"[1}", "Not JSON: a missing ',' or bracket at byte 2"},
  };
  for (const auto& c : cases) {
    const viewer::PrettyJson p = viewer::prettyJson(c.in, 1 << 20);
    EXPECT_FALSE(p.ok) << c.in;
    EXPECT_EQ(p.error, c.error) << c.in;
  }
}

TEST(PrettyJson, TheLayoutStopsAtItsLimitAtAnyDepth) {
  EXPECT_EQ(viewer::prettyJson("[1,2,3]", 5).error,
            "Too long for the JSON view (over 0 MiB laid out)");
  EXPECT_TRUE(viewer::prettyJson("[1,2,3]", 17).ok);  // exactly the laid-out length
  // Nesting deeper than any stack of calls would take: the indents reach the limit first.
  const std::string deep = std::string(1 << 20, '[') + std::string(1 << 20, ']');
  const viewer::PrettyJson p = viewer::prettyJson(deep, 1 << 20);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.error, "Too long for the JSON view (over 1 MiB laid out)");
  // Within the limit, deep nesting is laid out in full.
  const viewer::PrettyJson q =
      viewer::prettyJson(std::string(300, '[') + std::string(300, ']'), 1 << 20);
  EXPECT_TRUE(q.ok);
}

TEST(JsonLayout, ASliceAtATimeGivesTheSameLayout) {
  std::string value = "[";
  while (value.size() < (1 << 20)) value += R"({"k":[1,"two"]},)";
  value += "0]";
  viewer::JsonLayout layout(value, 16 << 20);
  // A deadline already passed still lays out one slice, and not the whole value.
  EXPECT_FALSE(layout.layOutUntil(std::chrono::steady_clock::now()));
  EXPECT_LT(layout.percent(), 100);
  int slices = 1;
  while (!layout.layOutUntil(std::chrono::steady_clock::now())) ++slices;
  EXPECT_GT(slices, 10);
  const viewer::PrettyJson whole = viewer::prettyJson(value, 16 << 20);
  const viewer::PrettyJson sliced = layout.take();
  ASSERT_TRUE(sliced.ok) << sliced.error;
  EXPECT_EQ(sliced.text, whole.text);
}

}  // namespace
