#include "shell/key_list.h"

#include <gtest/gtest.h>

#include "term/memory_terminal.h"

namespace {

using term::MemoryTerminal;

const std::vector<KeyLine> kLines = {
    {"a,bb,ccc", "one two three"},
    {"文字", "wide keys"},
    {"x", "averyveryverylongword"},
};

// Keys wrap after a comma, descriptions between words, a word or key wider than its column
// at the column's width; a resize lays the lines out again with
// the top row on the line it showed.
TEST(KeyListScreen, WrapsEachColumnAndKeepsItsLineOnAResize) {
  MemoryTerminal t(14, 8);  // keys column 6, description column 5
  KeyListScreen list(t, kLines);
  EXPECT_EQ(list.rows(), (std::vector<std::string>{
                             "  a,bb,  one",
                             "    ccc  two",
                             "         three",
                             "   文字  wide",
                             "         keys",
                             "      x  avery",
                             "         veryv",
                             "         erylo",
                             "         ngwor",
                             "         d",
                         }));
  list.handleKeyEvent(term::keyEvent(term::keyEnd));
  ASSERT_EQ(list.top(), 4u);  // the second line's second row
  t.resize(80, 8);
  (void)t.pollEvent();
  layoutAndDrawScreen(t, list, defaultStyle());
  EXPECT_EQ(list.rows().size(), 3u);
  EXPECT_EQ(list.top(), 0u);  // its line, the list shown from its first row as it all fits
  EXPECT_EQ(list.rows()[1], "     文字  wide keys");
}

TEST(KeyListScreen, TinyTerminalsAreClippedNotOverrun) {
  for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {3, 2}, {5, 3}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    MemoryTerminal t(w, h);
    KeyListScreen list(t, kLines);
    for (const term::Event& e : {term::charEvent(U'G'), term::keyEvent(term::keyPgdn),
                                 term::charEvent(U'j'), term::charEvent(U'k')}) {
      EXPECT_EQ(list.handleKeyEvent(e), ScreenIndex::opened);
      layoutAndDrawScreen(t, list, defaultStyle());
      EXPECT_LE(list.top(), list.rows().size());
    }
    EXPECT_EQ(t.size().width, w);
  }
}

}  // namespace
