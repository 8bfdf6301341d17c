// Paging and finding on generated values of several MiB: the rows found backwards, from any
// place, are the rows the layout finds forwards from the start; the screen pages to the end
// and back through exactly those rows; a find lands on every match in turn, round the end.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/viewer/fixture.h"
#include "viewer/text_rows.h"

namespace viewer_test {
namespace {

using viewer::anchorSpacing;
using viewer::TextRows;

// About size bytes of lines of every kind: mostly short, some longer than the anchor spacing;
// letters, tabs, control bytes, two-, three- and four-byte characters (wide ones among
// them), invalid bytes; line breaks and characters on the anchors themselves.
std::string generated(size_t size, unsigned seed) {
  static const std::vector<std::string> pieces = {"a",
                                                  "b",
                                                  "Z",
                                                  " ",
                                                  "\t",
                                                  "\x01",
                                                  "\x7f",
                                                  "\xc3\xa9",
                                                  "\xe6\x97\xa5",
                                                  "\xf0\x9f\x98\x80",
                                                  "\xff",
                                                  "\xc2\x85"};
  std::mt19937_64 rng(seed);
  std::string s;
  while (s.size() < size) {
    const size_t line = rng() % 20 == 0 ? rng() % (3 * anchorSpacing) : rng() % 120;
    for (const size_t end = s.size() + line; s.size() < end;) s += pieces[rng() % pieces.size()];
    s += '\n';
  }
  // Line breaks and a character's continuation bytes right on some anchors.
  for (size_t k = 1; k * anchorSpacing + 4 < s.size(); k += 3) {
    if (k % 2)
      s[k * anchorSpacing] = '\n';
    else
      s.replace(k * anchorSpacing - 1, 4, "\xf0\x9f\x98\x80");
  }
  return s;
}

// Every row start, found forwards from the start.
std::vector<size_t> forwardRows(const TextRows& rows) {
  std::vector<size_t> starts;
  for (size_t r = 0; r < rows.size(); r = rows.rowEnd(r)) starts.push_back(r);
  return starts;
}

TEST(TextRows, EveryWayToARowAgreesWithTheLayoutFromTheStart) {
  const std::string text = generated(4 << 20, 1);
  std::mt19937_64 rng(2);
  for (int width : {20, 80, 133}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const TextRows rows(text, width);
    const std::vector<size_t> ref = forwardRows(rows);
    ASSERT_GT(ref.size(), 1000u);
    EXPECT_EQ(rows.lastRow(), ref.back());
    for (int i = 0; i < 120; ++i) {
      const size_t pos = rng() % text.size();
      const size_t row =
          static_cast<size_t>(std::upper_bound(ref.begin(), ref.end(), pos) - ref.begin()) - 1;
      ASSERT_EQ(rows.rowOf(pos), ref[row]) << "pos " << pos;
      for (size_t n : {size_t{1}, size_t{7}, size_t{59}, size_t{3000}}) {
        ASSERT_EQ(rows.rowsBack(ref[row], n), ref[row >= n ? row - n : 0])
            << "row " << row << " n " << n;
        ASSERT_EQ(rows.rowsForward(ref[row], n), ref[std::min(row + n, ref.size() - 1)]);
      }
    }
    // Every row's glyphs cover its bytes from its start, one line break at most left over,
    // and take no more cells than the width.
    std::vector<viewer::Glyph> glyphs;
    for (size_t i = 0; i < ref.size(); ++i) {
      const size_t end = rows.glyphs(ref[i], glyphs);
      size_t at = ref[i];
      int cells = 0;
      for (const viewer::Glyph& g : glyphs) {
        ASSERT_EQ(g.at, at);
        ASSERT_EQ(g.column, cells);
        at += g.bytes;
        cells += g.cells;
      }
      ASSERT_LE(cells, width);
      ASSERT_TRUE(end == at || (end == at + 1 && text[at] == '\n')) << "row at " << ref[i];
    }
  }
}

TEST(ViewerScreen, PagesToTheEndAndBackThroughTheSameRows) {
  const std::string text = generated(3 << 20, 3);
  Viewer v(text, 80, 24);
  v.settle();
  const std::vector<size_t> ref = forwardRows(TextRows(text, 80));
  const size_t page = 21, last = ref.size() - page;
  size_t i = 0;
  for (;; i = std::min(i + page, last)) {
    ASSERT_EQ(v.screen().top(), ref[i]);
    if (i == last) break;
    v.key(term::keyPgdn);
  }
  // The last row at the bottom, and the line there as counted.
  EXPECT_EQ(v.trimmed(23).substr(v.trimmed(23).size() - 4), "100%");
  const auto lines = std::count(text.begin(), text.end(), '\n');
  const auto line =
      std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(ref[last]), '\n') + 1;
  EXPECT_EQ(v.screen().positionText(),
            "line " + std::to_string(line) + " of " + std::to_string(lines) + "  100%");
  for (size_t back = 0; back < 5; ++back) {
    v.key(term::keyPgup);
    ASSERT_EQ(v.screen().top(), ref[last - page * (back + 1)]);
  }
  v.ch(U'k');
  EXPECT_EQ(v.screen().top(), ref[last - page * 5 - 1]);
  v.ch(U'j');
  v.ch(U'j');
  EXPECT_EQ(v.screen().top(), ref[last - page * 5 + 1]);
  // The wheel scrolls three rows; a click does nothing.
  EXPECT_TRUE(v.mouse(term::MouseButton::wheelUp));
  EXPECT_EQ(v.screen().top(), ref[last - page * 5 - 2]);
  EXPECT_TRUE(v.mouse(term::MouseButton::wheelDown));
  EXPECT_TRUE(v.mouse(term::MouseButton::wheelDown));
  EXPECT_EQ(v.screen().top(), ref[last - page * 5 + 4]);
  EXPECT_FALSE(v.mouse(term::MouseButton::left));
  EXPECT_EQ(v.screen().top(), ref[last - page * 5 + 4]);
  v.ch(U'g');
  EXPECT_EQ(v.screen().top(), 0u);
  v.key(term::keyEnd);
  EXPECT_EQ(v.screen().top(), ref[last]);
  v.key(term::keyHome);
  v.key(term::keySpace);
  EXPECT_EQ(v.screen().top(), ref[page]);
  // Hex rows from the same place, and back.
  v.ch(U'v');
  EXPECT_EQ(v.screen().top(), ref[page] / 16 * 16);
  v.ch(U'G');
  EXPECT_EQ(v.screen().top(), ((text.size() + 15) / 16 - 21) * 16);
  v.ch(U'v');
  EXPECT_EQ(v.screen().top(), ref[last]);
}

TEST(ViewerScreen, ALineCountNotDoneSaysWhatIsKnown) {
  const std::string text = generated(3 << 20, 4);
  Viewer v(text, 80, 24);
  EXPECT_TRUE(v.screen().hasPendingWork());
  EXPECT_EQ(v.screen().positionText().substr(0, 13), "line 1 of ≥");
  v.ch(U'G');
  EXPECT_EQ(v.screen().positionText().substr(0, 13), "line ? of ≥");
  v.settle();
  EXPECT_EQ(v.screen().positionText().find("≥"), std::string::npos);
}

TEST(ViewerScreen, FindLandsOnEveryMatchInTurnRoundTheEnd) {
  std::string text = generated(6 << 20, 5);
  std::replace(text.begin(), text.end(), 'Z', 'z');
  // Matches far apart, one across the find's slice boundary.
  const size_t at[] = {100000, 4 * (1 << 20) - 3, 5 * (1 << 20) + 7};
  for (size_t p : at) text.replace(p, 7, "NeedleX");
  Viewer v(text, 80, 24);
  v.settle();
  v.find("needlex");  // no upper case: case is ignored
  ASSERT_EQ(v.screen().match(), at[0]);
  EXPECT_EQ(v.screen().top(), TextRows(text, 80).rowOf(at[0]));
  EXPECT_EQ(v.screen().message(), "");
  v.ch(U'n');
  v.settle();
  EXPECT_EQ(v.screen().match(), at[1]);
  v.ch(U'n');
  v.settle();
  EXPECT_EQ(v.screen().match(), at[2]);
  v.ch(U'n');
  v.settle();
  EXPECT_EQ(v.screen().match(), at[0]);
  EXPECT_EQ(v.screen().message(), "Search wrapped");
  v.ch(U'N');
  v.settle();
  EXPECT_EQ(v.screen().match(), at[2]);
  EXPECT_EQ(v.screen().message(), "Search wrapped");
  v.ch(U'N');
  v.settle();
  EXPECT_EQ(v.screen().match(), at[1]);
  // The match is drawn in the cursor's colours.
  bool highlighted = false;
  for (int y = 2; y < 23; ++y)
    for (int x = 0; x < 80; ++x)
      highlighted = highlighted || v.term().cell(x, y).bg == defaultStyle().cursorBg;
  EXPECT_TRUE(highlighted);
  // An upper-case letter: exact case only.
  v.find("NEEDLEX");
  EXPECT_EQ(v.screen().message(), "Not found: NEEDLEX");
  EXPECT_EQ(v.screen().match(), at[1]);
  // Esc stops a find that is running; the keys meanwhile are the find's.
  v.ch(U'/');
  v.key(term::keyCtrlU);
  for (char c : std::string("nothing-like-it")) v.ch(static_cast<unsigned char>(c));
  v.key(term::keyEnter);
  ASSERT_TRUE(v.screen().finding());
  EXPECT_EQ(v.ch(U'q'), ScreenIndex::opened);
  v.key(term::keyEsc);
  EXPECT_FALSE(v.screen().finding());
  EXPECT_EQ(v.screen().message(), "Search stopped");
  // In hex the match's row is the top row.
  v.ch(U'v');
  v.find("needlex");
  EXPECT_EQ(v.screen().top(), *v.screen().match() / 16 * 16);
}

}  // namespace
}  // namespace viewer_test
