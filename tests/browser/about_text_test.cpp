// The About screen's text comes from the browse key table: drawn from it, the screen is
// the same, cell for cell, as the help has always read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/screen.h"
#include "shell/about.h"
#include "term/memory_terminal.h"

namespace {

struct Expected {
  int width, height;
  std::vector<std::string> rows;  // without trailing blanks
};

const Expected kScreens[] = {
    {80,
     24,
     {
         "                   _                           _       _",
         "                  | |                         | |  _  |_|",
         "               ___| |  _   _   _____   _____  | |_| |  _   _____",
         "              |  _  | | | | | |  _  | |  ___| |    _| | | |  _  |",
         "              | |_| | | |_| | | | | | |___  | |  _  | | | | |_| |",
         "              |_____| |_____| |_| |_| |_____| |_| |_| |_| |  ___|",
         "                                                          |_|",
         "",
         "",
         "                 h,←  close parent   p,P  create pair/at parent",
         "                 j,↓  down           b,B  create bucket/at parent",
         "                 k,↑  up               e  edit value of pair",
         "                 l,→  open item        r  rename pair/bucket",
         "",
         "                   g  goto top         D  delete item",
         "                   G  goto bottom    x,X  export as string/json to file",
         "",
         "              ctrl+f  jump down        ?  this screen",
         "              ctrl+b  jump up          q  quit program",
         "",
         "                   /  find text        v  hex view of value",
         "                 n,N  next/prev      y,Y  copy value/path",
         "                   :  go to key        E  edit value in $EDITOR",
         "                       Press any key to return to browser",
     }},
    {80,
     20,
     {
         "                                    Dunskip",
         "",
         "                 h,←  close parent   p,P  create pair/at parent",
         "                 j,↓  down           b,B  create bucket/at parent",
         "                 k,↑  up               e  edit value of pair",
         "                 l,→  open item        r  rename pair/bucket",
         "",
         "                   g  goto top         D  delete item",
         "                   G  goto bottom    x,X  export as string/json to file",
         "",
         "              ctrl+f  jump down        ?  this screen",
         "              ctrl+b  jump up          q  quit program",
         "",
         "                   /  find text        v  hex view of value",
         "                 n,N  next/prev      y,Y  copy value/path",
         "                   :  go to key        E  edit value in $EDITOR",
         "",
         "",
         "",
         "                       Press any key to return to browser",
     }},
};

class AboutText : public ::testing::TestWithParam<Expected> {};

TEST_P(AboutText, KeyTableGivesTheHelpByteForByte) {
  const Expected& e = GetParam();
  term::MemoryTerminal t(e.width, e.height);
  BrowserScreen browser(t, nullptr, "x.db");
  AboutScreen about(t, browser.keyHelp());
  layoutAndDrawScreen(t, about, defaultStyle());
  ASSERT_EQ(static_cast<int>(e.rows.size()), e.height);
  for (int y = 0; y < e.height; ++y) {
    std::string row = t.row(y);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, e.rows[static_cast<size_t>(y)]) << "row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AboutText, ::testing::ValuesIn(kScreens));

TEST(KeyTable, EveryKeyHasOneBindingAndEveryListedEntryItsLine) {
  std::vector<std::pair<char32_t, term::Key>> seen;
  for (const KeyBinding& b : BrowserScreen::keyTable()) {
    ASSERT_FALSE(b.chords.empty());
    EXPECT_EQ(b.list.has_value(), !b.chords.front().shown.empty()) << b.description;
    for (const KeyChord& c : b.chords) {
      EXPECT_NE(c.ch == 0, c.key == 0) << b.description;  // a character or a key, not both
      for (const auto& s : seen)
        EXPECT_FALSE(s.first == c.ch && s.second == c.key) << b.description;
      seen.emplace_back(c.ch, c.key);
    }
  }
}

}  // namespace
