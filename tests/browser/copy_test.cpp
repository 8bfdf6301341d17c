// 'y' and 'Y': what goes to the clipboard, the message, and the refusal of large values.
#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

using Copy = BrowserTest;

TEST_F(Copy, ValuesAndPathsGoToTheClipboard) {
  TreeShape t = sample();
  t.buckets["a"].pairs["k1"] = std::string("two\nlines\0", 10);
  t.buckets["a"].pairs["big"] = std::string(100000, 'b');
  t.buckets["a"].pairs["huge"] = std::string(100001, 'h');
  struct Case {
    const char* what;
    std::vector<term::Event> way;
    char32_t key;
    std::string copied;  // empty: nothing
    std::string message;
  } cases[] = {
      {"y on a bucket copies its path", {}, U'y', "a", "Copied 1 bytes"},
      {"Y on a nested bucket", {term::keyEvent(term::keyEnter), term::charEvent('j')}, U'Y', "a → b", "Copied 7 bytes"},
      {"y on a pair copies its value, bytes exactly", {term::keyEvent(term::keyEnter), term::charEvent('j'), term::charEvent('j'), term::charEvent('j'), term::charEvent('j')}, U'y',
       std::string("two\nlines\0", 10), "Copied 10 bytes"},
      {"Y on a pair copies its path", {term::keyEvent(term::keyEnter), term::charEvent('j'), term::charEvent('j'), term::charEvent('j'), term::charEvent('j')}, U'Y', "a → k1",
       "Copied 8 bytes"},
      {"100,000 bytes still go", {term::keyEvent(term::keyEnter), term::charEvent('j'), term::charEvent('j')}, U'y', std::string(100000, 'b'), "Copied 100000 bytes"},
      {"more are refused", {term::keyEvent(term::keyEnter), term::charEvent('j'), term::charEvent('j'), term::charEvent('j')}, U'y', "",
       "Not copied: 100001 bytes is more than terminals take (100000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    open(t);
    for (const term::Event& e : c.way) press(e);
    ch(c.key);
    EXPECT_EQ(screen_->message(), c.message) << cursor();
    if (c.copied.empty()) {
      EXPECT_TRUE(term_->clipboard().empty());
    } else {
      ASSERT_EQ(term_->clipboard().size(), 1u);
      EXPECT_EQ(term_->clipboard()[0], c.copied);
    }
  }
}

}  // namespace
}  // namespace browser_test
