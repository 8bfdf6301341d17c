// The About screen's text comes from the browse key table: drawn from it, the screen is
// the same, cell for cell, as the help has always read.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "browser/browse_keys.h"
#include "browser/screen.h"
#include "shell/about.h"
#include "term/memory_terminal.h"

namespace {

// The size given to the in-memory terminal and what it must then show, one string for each row
// from the top.
struct Expected {
  int width, height;
  std::vector<std::string> rows;  // without trailing blanks
};

// The rows of a screen, its parts one after another.
std::vector<std::string> rows(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const std::vector<std::string>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<std::string> kBanner = {
    "                   _                           _       _",
    "                  | |                         | |  _  |_|",
    "               ___| |  _   _   _____   _____  | |_| |  _   _____",
    "              |  _  | | | | | |  _  | |  ___| |    _| | | |  _  |",
    "              | |_| | | |_| | | | | | |___  | |  _  | | | | |_| |",
    "              |_____| |_____| |_| |_| |_____| |_| |_| |_| |  ___|",
    "                                                          |_|",
};
// The help as it has always read, on every screen tall enough for it: movement and editing,
// then (after a row that may hold the hint) finding and viewing.
const std::vector<std::string> kHelpMoving = {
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
};
const std::vector<std::string> kHelpFinding = {
    "                   /  find text        v  hex view of value",
    "                 n,N  next/prev      y,Y  copy value/path",
    "                   :  go to key        E  edit value in $EDITOR",
};
// Keys left out: a row left blank says where they all are.
const std::string kAllKeysHint = "                                  H: all keys";
const std::string kPressAnyKey = "                       Press any key to return to browser";

const Expected kScreens[] = {
    {80, 24, rows({kBanner, {"", ""}, kHelpMoving, {kAllKeysHint}, kHelpFinding, {kPressAnyKey}})},
    {80, 20,
     rows({{"                                    Dunskip", ""},
           kHelpMoving,
           {""},
           kHelpFinding,
           {
               kAllKeysHint,
               // The keys added since, below: as many rows as fit.
               "                home  goto top    ctrl+a  field: to start",
               "                 end  goto bottom   home  field: to start",
               kPressAnyKey,
           }})},
    {80, 50,
     rows({std::vector<std::string>(16, ""),
           kBanner,
           {"", ""},
           kHelpMoving,
           {""},
           kHelpFinding,
           {
               "",
               // Every key added since: paging, the mouse, the value viewer, sizes and the
               // list of all keys, and the fields' editing keys; every key shown, so no hint.
               "                home  goto top    ctrl+a  field: to start",
               "                 end  goto bottom   home  field: to start",
               "          pgdn,space  jump down   ctrl+e  field: to end",
               "                pgup  jump up        end  field: to end",
               "               wheel  move 3 rows    del  field: delete char",
               "               click  select/open ctrl+k  field: delete to end",
               "                   o  view value  ctrl+w  field: delete word",
               "                   s  disk usage",
               "                   H  all keys",
               kPressAnyKey,
           }})},
};

class AboutText : public ::testing::TestWithParam<Expected> {};

// The help lines travel from the browser's key table through keyHelp into the About screen, which
// is then drawn into memory and read back row by row.
TEST_P(AboutText, KeyTableGivesTheHelpByteForByte) {
  const Expected& e = GetParam();
  term::MemoryTerminal t(e.width, e.height);
  // This browser is never drawn; it is built to supply keyHelp, and its second argument is null
  // here.
  BrowserScreen browser(t, nullptr, "x.db");
  AboutScreen about(t, browser.keyHelp());
  layoutAndDrawScreen(t, about, defaultStyle());
  // Guards the indexing below: with fewer expected rows than the height, the loop would read past
  // the end of the vector.
  ASSERT_EQ(static_cast<int>(e.rows.size()), e.height);
  for (int y = 0; y < e.height; ++y) {
    std::string row = t.row(y);
    // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row
    // is erased and equals the empty string in the table. Otherwise the erase starts just after
    // the last visible character.
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, e.rows[static_cast<size_t>(y)]) << "row " << y;
  }
}

// Each size becomes a test of its own, so a failed assertion at one height does not keep the
// others from running.
INSTANTIATE_TEST_SUITE_P(Sizes, AboutText, ::testing::ValuesIn(kScreens));

TEST(KeyTable, EveryKeyHasOneBindingAndEveryListedEntryItsLine) {
  std::vector<std::tuple<char32_t, term::Key, term::MouseButton>> seen;
  for (const BrowseKeyBinding& b : BrowserScreen::keyTable()) {
    ASSERT_FALSE(b.chords.empty());
    EXPECT_EQ(b.list.has_value(), !b.chords.front().shown.empty()) << b.description;
    for (const KeyChord& c : b.chords) {
      // A character, a key or a mouse button: exactly one.
      EXPECT_EQ((c.ch != 0) + (c.key != 0) + (c.button != term::MouseButton::none), 1)
          << b.description;
      EXPECT_TRUE(!c.apart || !c.shown.empty()) << b.description;  // a chord apart has a line
      const auto chord = std::tuple(c.ch, c.key, c.button);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), chord), 0) << b.description;
      seen.push_back(chord);
    }
  }
}

// The keys added to bindings that had a line stand on lines of their own, with the same
// description and the same action: the page keys as ctrl+f and ctrl+b, home and end as g, G.
TEST(KeyTable, PagingKeysAreMoreChordsOfTheBindingsTheyStandFor) {
  const struct {
    term::Event added, original;
  } same[] = {
      {term::keyEvent(term::keyPgdn), term::keyEvent(term::keyCtrlF)},
      {term::keyEvent(term::keySpace), term::keyEvent(term::keyCtrlF)},
      {term::keyEvent(term::keyPgup), term::keyEvent(term::keyCtrlB)},
      {term::keyEvent(term::keyHome), term::charEvent(U'g')},
      {term::keyEvent(term::keyEnd), term::charEvent(U'G')},
  };
  const auto table = BrowserScreen::keyTable();
  for (const auto& c : same) {
    const BrowseKeyBinding* added = findBinding(table, c.added, true);
    ASSERT_NE(added, nullptr) << c.added.key;
    EXPECT_EQ(added, findBinding(table, c.original, true)) << c.added.key;
  }
  const std::vector<HelpLine> lines = browserKeyHelp();
  const auto keysOf = [&](HelpList list, std::string_view description) {
    std::vector<std::string> keys;
    for (const HelpLine& l : lines)
      if (l.list == list && l.description == description) keys.push_back(l.keys);
    return keys;
  };
  EXPECT_EQ(keysOf(HelpList::movement, "jump down"), std::vector<std::string>{"ctrl+f"});
  EXPECT_EQ(keysOf(HelpList::moreMovement, "jump down"), std::vector<std::string>{"pgdn,space"});
  EXPECT_EQ(keysOf(HelpList::moreMovement, "goto top"), std::vector<std::string>{"home"});
  EXPECT_EQ(keysOf(HelpList::fieldEditing, "field: to start"),
            (std::vector<std::string>{"ctrl+a", "home"}));
}

}  // namespace
