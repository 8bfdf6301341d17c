// Where a find in the viewer starts: at the screen's top row, wherever the keys moved it, and
// past the match only on the screen that find put up; the text it starts with.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/viewer/fixture.h"

namespace viewer_test {
namespace {

// Forty lines "line NN: apple banana", the last three with "cherry" too: at 80 x 24 the
// screen shows 21 of them.
std::string fruitLines() {
  std::string text;
  for (int n = 1; n <= 40; ++n) {
    text += "line " + std::string(n < 10 ? "0" : "") + std::to_string(n) + ": apple banana";
    text += n >= 38 ? " cherry\n" : "\n";
  }
  return text;
}

// The line (from 1) that holds byte pos.
int lineAt(const std::string& text, size_t pos) {
  return 1 + static_cast<int>(
                 std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(pos), '\n'));
}

struct Back {
  const char* what;
  std::vector<term::Event> keys;  // from line 10 on the top row
  int topLine;                    // the top row's line after them
};

const std::vector<term::Event> nineK(9, term::charEvent(U'k'));

const Back kBacks[] = {
    {"g", {term::charEvent(U'g')}, 1},
    {"Home", {term::keyEvent(term::keyHome)}, 1},
    {"PgUp", {term::keyEvent(term::keyPgup)}, 1},
    {"nine k", nineK, 1},
    {"g then four j",
     {term::charEvent(U'g'), term::charEvent(U'j'), term::charEvent(U'j'), term::charEvent(U'j'),
      term::charEvent(U'j')},
     5},
    {"one j", {term::charEvent(U'j')}, 11},
};

TEST(ViewerFind, StartsAtTheTopRowWhereverTheKeysMovedIt) {
  const std::string text = fruitLines();
  for (const Back& b : kBacks) {
    // n, N and a new text, each from the same place.
    for (const std::string find : {"n", "N", "/banana"}) {
      SCOPED_TRACE(std::string(b.what) + ", then " + find);
      Viewer v(text, 80, 24);
      v.settle();
      v.find("apple");
      for (int i = 0; i < 9; ++i) {
        v.ch(U'n');
        v.settle();
      }
      ASSERT_EQ(lineAt(text, *v.screen().match()), 10);
      ASSERT_EQ(lineAt(text, v.screen().top()), 10);
      for (const term::Event& e : b.keys) v.press(e);
      ASSERT_EQ(lineAt(text, v.screen().top()), b.topLine);
      if (find == "/banana") {
        v.find("banana");
      } else {
        v.ch(static_cast<char32_t>(find[0]));
        v.settle();
      }
      // Backward: the last match above the top row, round the end from line 1.
      const int expected = find != "N" ? b.topLine : b.topLine > 1 ? b.topLine - 1 : 40;
      EXPECT_EQ(lineAt(text, *v.screen().match()), expected);
      EXPECT_EQ(v.screen().message(), find == "N" && b.topLine == 1 ? "Search wrapped" : "");
      // Again on the screen that find put up: on to the next match.
      v.ch(static_cast<char32_t>(find == "N" ? 'N' : 'n'));
      v.settle();
      const int next = find != "N" ? expected + 1 : expected > 1 ? expected - 1 : 40;
      EXPECT_EQ(lineAt(text, *v.screen().match()), next);
    }
  }
}

// The browser's last search text is the viewer's: n looks for it at once, '/' offers it. At
// the end, where the screen stops short of a match's row, n still moves on.
TEST(ViewerFind, StartsWithTheBrowsersSearchTextAndMovesOnAtTheEnd) {
  const std::string text = fruitLines();
  Viewer v(text, 80, 24, "cherry");
  v.settle();
  v.ch(U'/');
  bool offered = false;  // the screen shows lines 1 to 21: "cherry" is the dialog's
  for (int y = 2; y < 23; ++y)
    offered = offered || v.trimmed(y).find("cherry") != std::string::npos;
  EXPECT_TRUE(offered);
  v.key(term::keyEsc);
  v.ch(U'n');
  v.settle();
  ASSERT_TRUE(v.screen().match());
  EXPECT_EQ(lineAt(text, *v.screen().match()), 38);
  EXPECT_EQ(lineAt(text, v.screen().top()), 20);  // the last screen: lines 20 to 40
  for (const int line : {39, 40, 38}) {
    v.ch(U'n');
    v.settle();
    EXPECT_EQ(lineAt(text, *v.screen().match()), line);
  }
  EXPECT_EQ(v.screen().message(), "Search wrapped");
  v.ch(U'N');
  v.settle();
  EXPECT_EQ(lineAt(text, *v.screen().match()), 40);
}

// A match is a place in one text: the JSON layout's is not the value's.
TEST(ViewerFind, AMatchDoesNotFollowIntoTheOtherText) {
  Viewer v(R"({"a":"apple","b":"banana"})", 80, 24);
  v.settle();
  v.ch(U'J');
  v.settle();
  v.find("banana");
  ASSERT_TRUE(v.screen().match());
  v.ch(U'J');  // back to the value as text
  EXPECT_FALSE(v.screen().match());
  for (int y = 2; y < 23; ++y)
    for (int x = 0; x < 80; ++x) EXPECT_NE(v.term().cell(x, y).bg, defaultStyle().cursorBg);
}

}  // namespace
}  // namespace viewer_test
