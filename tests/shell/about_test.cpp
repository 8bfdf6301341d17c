#include "shell/about.h"

#include <gtest/gtest.h>

#include "term/memory_terminal.h"
#include "widgets/util.h"

namespace {

using term::Cell;
using term::MemoryTerminal;

// Lists of the shape the browser gives: eight lines side by side, three in the block below.
std::vector<HelpLine> sampleLines() {
  std::vector<HelpLine> lines;
  const char* movement[][2] = {{"h,←", "close parent"}, {"j,↓", "down"},      {"k,↑", "up"},
                               {"l,→", "open item"},    {"g", "goto top"},    {"G", "goto bottom"},
                               {"ctrl+f", "jump down"}, {"ctrl+b", "jump up"}};
  const char* editing[][2] = {{"p,P", "create pair/at parent"},
                              {"b,B", "create bucket/at parent"},
                              {"e", "edit value of pair"},
                              {"r", "rename pair/bucket"},
                              {"D", "delete item"},
                              {"x,X", "export as string/json to file"},
                              {"?", "this screen"},
                              {"q", "quit program"}};
  const char* finding[][2] = {{"/", "find text"}, {"n,N", "next/prev"}, {":", "go to key"}};
  const char* viewing[][2] = {
      {"v", "hex view of value"}, {"y,Y", "copy value/path"}, {"E", "edit value in $EDITOR"}};
  // Interleaved: each line goes to its own list, in order.
  for (int i = 0; i < 8; ++i) {
    lines.push_back({HelpList::editing, editing[i][0], editing[i][1]});
    lines.push_back({HelpList::movement, movement[i][0], movement[i][1]});
    if (i < 3) lines.push_back({HelpList::viewing, viewing[i][0], viewing[i][1]});
    if (i < 3) lines.push_back({HelpList::finding, finding[i][0], finding[i][1]});
  }
  return lines;
}

std::vector<HelpLine> linesOf(HelpList list) {
  std::vector<HelpLine> out;
  for (const HelpLine& l : sampleLines())
    if (l.list == list) out.push_back(l);
  return out;
}

// The default colours, but with distinct title colours so that they can be told apart.
Style testStyle() {
  Style s = defaultStyle();
  s.titleFg = 4;
  s.titleBg = 5;
  return s;
}

struct Layout {
  int width, height;
  bool wideBanner;
  int bannerTop;  // -1: no banner
  int listTop;
  int hintColumn;
  int extraTop;  // the block below the lists; -1: no room for it
};

class AboutLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(AboutLayout, BannerListsAndHintArePlaced) {
  const Layout l = GetParam();
  MemoryTerminal t(l.width, l.height);
  // A marker in every cell shows which cells the screen leaves alone.
  widgets::FillWithChar(t, U'.', 0, 0, l.width - 1, l.height - 1, 0, 0);
  AboutScreen about(t, sampleLines());
  const Style style = testStyle();
  const std::vector<HelpLine> movement = linesOf(HelpList::movement),
                              editing = linesOf(HelpList::editing),
                              finding = linesOf(HelpList::finding),
                              viewing = linesOf(HelpList::viewing);
  about.drawScreen(style);

  const auto banner = l.wideBanner ? wideBanner() : narrowBanner();
  const int startX = (l.width - static_cast<int>(banner[0].size())) / 2;
  if (l.bannerTop < 0) {
    EXPECT_EQ(t.text((l.width - 7) / 2, 0, 7), "Dunskip");
    EXPECT_EQ(t.cell((l.width - 7) / 2, 0), (Cell{U'D', 4, 5}));
  } else {
    for (size_t row = 0; row < banner.size(); ++row)
      for (size_t col = 0; col < banner[row].size(); ++col) {
        const Cell cell = t.cell(startX + static_cast<int>(col), l.bannerTop + static_cast<int>(row));
        const char ch = banner[row][col];
        // Spaces are transparent: the marker stays.
        EXPECT_EQ(cell, ch == ' ' ? (Cell{U'.', 0, 0}) : (Cell{char32_t(ch), 8, 1}))
            << "banner row " << row << " column " << col;
      }
    EXPECT_EQ(t.row(l.bannerTop + 7), std::string(l.width, '.'));
  }

  // Left column rows 0-3, 5-6, 8-9 of the list block; the right column 20 cells further.
  const int rows[] = {0, 1, 2, 3, 5, 6, 8, 9};
  for (int i = 0; i < 8; ++i) {
    const HelpLine& m = movement[static_cast<size_t>(i)];
    const HelpLine& e = editing[static_cast<size_t>(i)];
    const int y = l.listTop + rows[i];
    EXPECT_EQ(t.text(startX + 6, y, 2), "..") << m.keys;
    EXPECT_EQ(t.text(startX + 8, y, static_cast<int>(m.description.size())), m.description);
    EXPECT_EQ(t.text(startX + 28, y, static_cast<int>(e.description.size())), e.description);
    EXPECT_EQ(t.cell(startX + 8, y), (Cell{char32_t(m.description[0]), 8, 1}));
  }
  EXPECT_EQ(t.text(startX, l.listTop, 6), "   h,←");
  EXPECT_EQ(t.text(startX, l.listTop + 8, 6), "ctrl+f");
  EXPECT_EQ(t.text(startX + 20, l.listTop + 9, 6), "     q");
  EXPECT_EQ(t.row(l.listTop + 4), std::string(l.width, '.'));
  EXPECT_EQ(t.row(l.listTop + 7), std::string(l.width, '.'));

  // The block: the finding keys under the movement list (clear of the editing column), the
  // viewing keys under the editing list.
  const struct {
    const std::vector<HelpLine>& commands;
    int x;
  } columns[] = {{finding, startX}, {viewing, startX + 20}};
  for (int i = 0; i < 3 && l.extraTop >= 0; ++i) {
    const int y = l.extraTop + i;
    for (const auto& c : columns) {
      const HelpLine& cmd = c.commands[static_cast<size_t>(i)];
      EXPECT_EQ(t.text(c.x, y, 6), std::string(6 - cmd.keys.size(), ' ') + cmd.keys);
      EXPECT_EQ(t.text(c.x + 8, y, static_cast<int>(cmd.description.size())), cmd.description);
    }
    EXPECT_LE(finding[static_cast<size_t>(i)].description.size(), 12u);
    EXPECT_EQ(t.text(0, y, startX), std::string(static_cast<size_t>(startX), '.'));
  }
  if (l.extraTop > l.listTop + 10) {
    EXPECT_EQ(t.row(l.listTop + 10), std::string(l.width, '.'));
  }
  if (l.extraTop >= 0) {
    EXPECT_LT(l.extraTop + 2, l.height - 1);
    for (int y = 0; y < l.height; ++y)
      EXPECT_EQ(t.row(y).find(aboutAllKeysHint), std::string::npos);
  } else {
    // Without room for the block its keys are left out: the last blank row says so.
    for (int y = l.listTop + 10; y < l.height - 1; ++y) {
      std::string blank(static_cast<size_t>(l.width), '.');
      if (y == l.height - 2)
        blank.replace(static_cast<size_t>(l.width - 11) / 2, 11, aboutAllKeysHint);
      EXPECT_EQ(t.row(y), blank) << y;
    }
  }

  EXPECT_EQ(t.text(l.hintColumn, l.height - 1, 34), "Press any key to return to browser");
  EXPECT_EQ(t.cell(l.hintColumn, l.height - 1), (Cell{U'P', 4, 5}));
  EXPECT_EQ(t.cell(l.hintColumn - 1, l.height - 1).ch, U'.');
}

INSTANTIATE_TEST_SUITE_P(Sizes, AboutLayout,
                         ::testing::Values(Layout{120, 40, true, 11, 20, 43, 31},
                                           Layout{100, 30, true, 6, 15, 33, 26},
                                           Layout{99, 30, false, 6, 15, 32, 26},
                                           Layout{80, 24, false, 0, 9, 23, 20},
                                           Layout{80, 23, false, 0, 9, 23, 19},
                                           Layout{80, 22, false, 0, 9, 23, -1},
                                           Layout{80, 21, false, 0, 9, 23, -1},
                                           Layout{80, 20, false, -1, 2, 23, 13}));

// The keys added since stand below the block after a blank row, in its two columns, one a
// row without blank rows, as many as fit above the hint; a key longer than the six cells
// reaches to the left of its column. Without room for the block there are none.
TEST(AboutScreen, AddedKeysStandBelowTheBlockInTheRowsLeft) {
  std::vector<HelpLine> lines = sampleLines();
  for (int i = 0; i < 6; ++i) {
    lines.push_back({HelpList::moreMovement, i == 0 ? "pgdn,space" : "m" + std::to_string(i),
                     "more " + std::to_string(i)});
    lines.push_back(
        {HelpList::fieldEditing, "f" + std::to_string(i), "field " + std::to_string(i)});
  }
  const struct {
    int height;
    int moreTop;  // -1: none
    int rows;
  } cases[] = {{40, 35, 4}, {50, 40, 6}, {24, -1, 0}, {30, -1, 0}, {22, -1, 0}, {20, 17, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    MemoryTerminal t(80, c.height);
    widgets::FillWithChar(t, U'.', 0, 0, 79, c.height - 1, 0, 0);
    AboutScreen(t, lines).drawScreen(testStyle());
    const int startX = (80 - static_cast<int>(narrowBanner()[0].size())) / 2;
    for (int y = 0; y < c.height - 1; ++y) {
      const int i = c.moreTop < 0 ? -1 : y - c.moreTop;
      if (c.moreTop >= 0 && y == c.moreTop - 1) {
        // The blank row, which says where the keys left out below are.
        std::string blank(80, '.');
        if (c.rows < 6) blank.replace(34, 11, aboutAllKeysHint);
        EXPECT_EQ(t.row(y), blank);
      }
      if (i < 0 || i >= c.rows) {
        EXPECT_EQ(t.row(y).find("more "), std::string::npos) << y;
        EXPECT_EQ(t.row(y).find("field "), std::string::npos) << y;
        continue;
      }
      const std::string n = std::to_string(i);
      EXPECT_EQ(t.text(startX + 8, y, 6), "more " + n);
      EXPECT_EQ(t.text(startX + 20, y, 6), std::string(4, ' ') + "f" + n);
      EXPECT_EQ(t.text(startX + 28, y, 7), "field " + n);
      EXPECT_EQ(t.text(startX - 4, y, 10), i == 0 ? "pgdn,space" : "....    m" + n);
    }
  }
}

// Where a key is left out or cut at an edge, the last row left blank above the exit hint
// says "H: all keys", centred; where every key is shown whole, no row does.
TEST(AboutScreen, TheLastBlankRowPointsToTheListOfAllKeys) {
  std::vector<HelpLine> lines = sampleLines();
  for (int i = 0; i < 9; ++i)
    lines.push_back({HelpList::moreMovement, "m" + std::to_string(i), "more"});
  for (int i = 0; i < 7; ++i)
    lines.push_back({HelpList::fieldEditing, "f" + std::to_string(i), "field"});
  const struct {
    int width, height;
    int hintRow;  // -1: none
  } cases[] = {
      {120, 40, 34},  // four rows of the nine added since
      {80, 24, 19},   // none added since: between the lists and the block
      {80, 60, -1},   // every key
      {30, 60, 58},   // every row, but cut at both edges
      {20, 5, 1},     // two rows of the lists
      {80, 2, -1},    // no blank row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    MemoryTerminal t(c.width, c.height);
    AboutScreen(t, lines).drawScreen(testStyle());
    for (int y = 0; y < c.height; ++y) {
      const std::string row = t.row(y);
      if (y != c.hintRow) {
        EXPECT_EQ(row.find(aboutAllKeysHint), std::string::npos) << y;
        continue;
      }
      std::string expected(static_cast<size_t>(c.width), ' ');
      expected.replace(static_cast<size_t>(c.width - 11) / 2, 11, aboutAllKeysHint);
      EXPECT_EQ(row, expected);
      EXPECT_EQ(t.cell((c.width - 11) / 2, y), (Cell{U'H', 8, 1}));
    }
  }
}

TEST(AboutScreen, BannersSpellInBarsAndUnderscoresWithinTheirWidths) {
  const struct {
    std::span<const std::string_view> lines;
    size_t maxWidth;
  } banners[] = {{wideBanner(), 99}, {narrowBanner(), 70}};
  for (const auto& b : banners) {
    ASSERT_EQ(b.lines.size(), 7u);
    for (std::string_view line : b.lines) {
      EXPECT_EQ(line.size(), b.lines[0].size());
      EXPECT_LE(line.size(), b.maxWidth);
      EXPECT_EQ(line.find_first_not_of(" _|"), std::string_view::npos) << line;
    }
  }
}

TEST(AboutScreen, TinyTerminalsAreClippedNotOverrun) {
  for (auto [w, h] : {std::pair{1, 1}, {10, 3}, {0, 0}, {30, 22}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    MemoryTerminal t(w, h);
    AboutScreen(t, sampleLines()).drawScreen(defaultStyle());
    // The grid keeps its size, every row is as wide as the terminal, and what lands on it
    // is the start of the screen's texts, cut at the edge.
    ASSERT_EQ(t.size().width, w);
    ASSERT_EQ(t.size().height, h);
    for (int y = 0; y < h; ++y) EXPECT_EQ(t.text(0, y, w).size(), t.row(y).size());
    if (h > 0) {
      const std::string hint = aboutExitHint;
      const int x = (w - static_cast<int>(hint.size())) / 2;  // left of the grid here
      EXPECT_EQ(t.row(h - 1), hint.substr(static_cast<size_t>(-x), static_cast<size_t>(w)));
    }
  }
}

TEST(AboutScreen, EveryKeyReturnsToTheBrowser) {
  MemoryTerminal t;
  AboutScreen about(t, sampleLines());
  for (const term::Event& e :
       {term::charEvent(U'q'), term::charEvent(U'?'), term::keyEvent(term::keyEsc),
        term::keyEvent(term::keyCtrlC), term::keyEvent(term::keyCtrlZ),
        term::keyEvent(term::keyArrowUp)})
    EXPECT_EQ(about.handleKeyEvent(e), ScreenIndex::browser);
}

}  // namespace
