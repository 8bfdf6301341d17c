// 'y' and 'Y': what goes to the clipboard, the message, and the refusal of large values.
#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

using term::charEvent;
using term::Event;
using term::keyEvent;

struct CopyCase {
  const char* what;
  std::vector<Event> way;
  char32_t key;
  std::string copied;  // empty: nothing
  std::string message;
};

const Event enter = keyEvent(term::keyEnter), j = charEvent('j');

// Enter opens a, and the rows under it are b, then the pairs in key order big, huge, k1, k2: two j
// reach big, three huge, four k1. The arrow takes 3 bytes in UTF-8, so "a → b" counts as 7 bytes
// and "a → k1" as 8.
const CopyCase kCopies[] = {
    {"y on a bucket copies its path", {}, U'y', "a", "Copied 1 bytes"},
    {"Y on a nested bucket", {enter, j}, U'Y', "a → b", "Copied 7 bytes"},
    {"y on a pair copies its value, bytes exactly",
     {enter, j, j, j, j},
     U'y',
     std::string("two\nlines\0", 10),
     "Copied 10 bytes"},
    {"Y on a pair copies its path", {enter, j, j, j, j}, U'Y', "a → k1", "Copied 8 bytes"},
    {"100,000 bytes still go",
     {enter, j, j},
     U'y',
     std::string(100000, 'b'),
     "Copied 100000 bytes"},
    {"more are refused",
     {enter, j, j, j},
     U'y',
     "",
     "Not copied: 100001 bytes is more than terminals take (100000)"},
};

class Copy : public BrowserTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(Copy, ValuesAndPathsGoToTheClipboard) {
  const CopyCase& c = GetParam();
  TreeShape t = sample();
  // The length is given because the value ends in a NUL: 3 + 1 + 5 + 1 = 10 bytes, where a plain C
  // string would stop at 9.
  t.buckets["a"].pairs["k1"] = std::string("two\nlines\0", 10);
  t.buckets["a"].pairs["big"] = std::string(100000, 'b');
  // One byte more than big, so that the two values lie on either side of the limit.
  t.buckets["a"].pairs["huge"] = std::string(100001, 'h');
  open(t);
  for (const Event& e : c.way) press(e);
  ch(c.key);
  EXPECT_EQ(screen_->message(), c.message) << cursor();
  if (c.copied.empty()) {
    EXPECT_TRUE(term_->clipboard().empty());
  } else {
    ASSERT_EQ(term_->clipboard().size(), 1u);
    EXPECT_EQ(term_->clipboard()[0], c.copied);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, Copy, ::testing::ValuesIn(kCopies), CaseNames());

}  // namespace
}  // namespace browser_test
