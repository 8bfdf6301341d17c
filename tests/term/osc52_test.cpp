/*
 * Checks base64 at each padding length, on bytes that are not text and on UTF-8, then the escape
 * sequence built around an encoded string.
 */
#include "term/osc52.h"

#include <gtest/gtest.h>

namespace {

TEST(Osc52, Base64WithPaddingAndTheSequenceAroundIt) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},    {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"},
      {"a → b", "YSDihpIgYg=="},
  };
  for (const Case& c : cases) EXPECT_EQ(term::base64(c.in), c.out) << c.in;
  EXPECT_EQ(term::osc52Sequence("hi"), "\x1b]52;c;aGk=\x07");
}

}  // namespace
