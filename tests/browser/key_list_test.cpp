// 'H': the list of every key, made from the browse key table, on a screen of its own that
// scrolls at any size down to 20 x 5.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "browser/browse_keys.h"
#include "browser/screen.h"
#include "shell/key_list.h"
#include "term/cell_width.h"
#include "term/memory_terminal.h"

namespace {

std::vector<std::string> splitKeys(const std::string& keys) {
  std::vector<std::string> out;
  for (size_t pos = 0;;) {
    const size_t comma = keys.find(',', pos);
    out.push_back(keys.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) return out;
    pos = comma + 1;
  }
}

std::string trimmed(const term::MemoryTerminal& t, int y) {
  std::string row = t.row(y);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

size_t cells(const std::string& s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size();) n += size_t(term::cellWidth(base::decodeUtf8(s, pos)));
  return n;
}

// Every character but spaces and line breaks, counted.
std::map<char32_t, int> letters(const std::string& s) {
  std::map<char32_t, int> m;
  for (size_t pos = 0; pos < s.size();)
    if (const char32_t c = base::decodeUtf8(s, pos); c != U' ' && c != U'\n') m[c]++;
  return m;
}

// Every binding the table describes is a line, with every chord that has a name; the
// fields' keys follow.
TEST(KeyList, HasEveryNamedKeyOfTheTable) {
  const std::vector<KeyLine> lines = browserKeyList();
  const auto line = [&](std::string_view description) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const KeyLine& l) { return l.description == description; });
  };
  for (const BrowseKeyBinding& b : BrowserScreen::keyTable()) {
    const auto l = line(b.description);
    ASSERT_NE(l, lines.end()) << b.description;
    const std::vector<std::string> keys = splitKeys(l->keys);
    for (const KeyChord& c : b.chords) {
      const std::string_view name = c.shown.empty() ? c.listed : c.shown;
      if (name.empty()) continue;
      EXPECT_NE(std::find(keys.begin(), keys.end(), name), keys.end()) << name;
    }
  }
  // The ones the About screen does not name, and the keys it lists lines of their own for.
  EXPECT_EQ(line("open or edit")->keys, "enter");
  EXPECT_EQ(line("reload")->keys, "ctrl+r");
  EXPECT_EQ(line("quit program")->keys, "q,esc,ctrl+c");
  EXPECT_EQ(line("jump down")->keys, "ctrl+f,pgdn,space");
  EXPECT_EQ(line("all keys")->keys, "H");
  EXPECT_EQ(line("field: to start")->keys, "ctrl+a,home");
  EXPECT_EQ(lines.front().keys, "h,←");
}

// H opens it, with a file and without one; q and Esc go back, every other key stays.
TEST(KeyList, HOpensItAndQOrEscGoBack) {
  term::MemoryTerminal t(80, 24);
  BrowserScreen browser(t, nullptr, "x.vorp");
  for (const term::Event& back : {term::charEvent(U'q'), term::keyEvent(term::keyEsc)}) {
    ASSERT_EQ(browser.handleKeyEvent(term::charEvent(U'H')), ScreenIndex::opened);
    std::unique_ptr<Screen> s = browser.takeOpenedScreen();
    ASSERT_TRUE(dynamic_cast<KeyListScreen*>(s.get()));
    for (const term::Event& e : {term::charEvent(U'H'), term::charEvent(U'?'),
                                 term::keyEvent(term::keyEnter), term::keyEvent(term::keyCtrlC)})
      EXPECT_EQ(s->handleKeyEvent(e), ScreenIndex::opened);
    EXPECT_EQ(s->handleKeyEvent(back), ScreenIndex::browser);
  }
}

struct Scroll {
  int width, height;
};

class KeyListScroll : public ::testing::TestWithParam<Scroll> {};

TEST_P(KeyListScroll, EveryKeyComesIntoViewAndTheKeysMoveAsTheySay) {
  const auto [w, h] = GetParam();
  term::MemoryTerminal t(w, h);
  KeyListScreen list(t, browserKeyList());
  const std::vector<std::string>& rows = list.rows();
  const size_t page = size_t(h - 2), last = rows.size() - page;
  ASSERT_GT(rows.size(), page);
  const size_t twoPages = std::min(2 * page, last);
  const auto draw = [&, w = w, h = h] {
    layoutAndDrawScreen(t, list, defaultStyle());
    // Title, the rows from the top, the position at the end of the last row.
    EXPECT_NE(t.row(0).find(keyListTitle), std::string::npos);
    for (size_t r = 0; r < page; ++r) {
      std::string row = rows[list.top() + r];
      row.erase(row.find_last_not_of(' ') + 1);
      EXPECT_EQ(trimmed(t, int(r) + 1), row) << "top " << list.top() << " row " << r;
    }
    const std::string position = list.positionText();
    EXPECT_EQ(trimmed(t, h - 1).substr(size_t(w) - position.size()), position);
  };
  draw();
  EXPECT_EQ(list.positionText(),
            "1-" + std::to_string(page) + " of " + std::to_string(rows.size()));
  const struct {
    term::Event e;
    size_t top;
  } steps[] = {
      {term::charEvent(U'k'), 0},  // nothing above the first row
      {term::charEvent(U'j'), 1},
      {term::keyEvent(term::keyArrowDown), 2},
      {term::keyEvent(term::keyArrowUp), 1},
      {term::charEvent(U'k'), 0},
      {term::keyEvent(term::keyPgdn), std::min(page, last)},
      {term::keyEvent(term::keySpace), twoPages},
      {term::keyEvent(term::keyPgup), twoPages > page ? twoPages - page : 0},
      {term::charEvent(U'G'), last},
      {term::charEvent(U'j'), last},  // nothing below the last page
      {term::keyEvent(term::keySpace), last},
      {term::charEvent(U'g'), 0},
      {term::keyEvent(term::keyEnd), last},
      {term::keyEvent(term::keyHome), 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(list.handleKeyEvent(s.e), ScreenIndex::opened);
    EXPECT_EQ(list.top(), s.top) << s.e.ch << " " << s.e.key;
    draw();
  }
  // Row by row to the end, every row is drawn once on the top row: nothing is left out.
  std::string seen;
  for (size_t i = 0; i <= last; ++i) {
    seen += trimmed(t, 1) + "\n";
    EXPECT_LE(cells(t.row(1)), size_t(w));
    list.handleKeyEvent(term::charEvent(U'j'));
    draw();
  }
  for (int y = 2; y < h - 1; ++y) seen += trimmed(t, y) + "\n";
  std::string all;
  for (const KeyLine& l : browserKeyList()) all += l.keys + l.description;
  EXPECT_EQ(letters(seen), letters(all));
  // Each row fits the width whole: nothing is cut at the edge.
  for (const std::string& r : rows) EXPECT_LE(cells(r), size_t(w)) << r;
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeyListScroll,
                         ::testing::Values(Scroll{80, 24}, Scroll{20, 5}, Scroll{40, 12}));

// At 20 columns a line too long for one row wraps: its keys after a comma, its description
// between words, each in its column; at 80 each line is one row.
TEST(KeyList, LongLinesWrapInTheirColumns) {
  term::MemoryTerminal narrow(20, 5), wide(80, 24);
  const KeyListScreen n(narrow, browserKeyList()), w(wide, browserKeyList());
  const auto at = [](const std::vector<std::string>& rows, const std::string& start) {
    return std::find_if(rows.begin(), rows.end(),
                        [&](const std::string& r) { return r.find(start) != std::string::npos; });
  };
  auto r = at(n.rows(), "ctrl+f,");
  ASSERT_LE(r + 3, n.rows().end());
  EXPECT_EQ(r[0], "   ctrl+f,  jump");
  EXPECT_EQ(r[1], "     pgdn,  down");
  EXPECT_EQ(r[2], "     space");
  r = at(w.rows(), "ctrl+f,");
  EXPECT_EQ(*r, " ctrl+f,pgdn,space  jump down");
  EXPECT_EQ(w.rows().size(), browserKeyList().size());
}

}  // namespace
