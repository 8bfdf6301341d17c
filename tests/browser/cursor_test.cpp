// Cursor steps and jumps, and the scrolling rule: the cursor's spot sits at most two thirds
// down the tree pane.
#include <cstdio>

#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

std::string pairName(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "p%02d", i);
  return buf;
}

// a holding p00 .. p39, then the empty bucket z: with a open, row i is p(i - 1).
TreeShape longBucket() {
  TreeShape t;
  for (int i = 0; i < 40; i++) t.buckets["a"].pairs[pairName(i)] = "v";
  t.buckets["z"] = {};
  return t;
}

std::string pairRow(int i, int width) {
  std::string s = "    " + pairName(i) + ": v";
  return s + std::string(width - s.size(), ' ');
}

using Scrolling = BrowserTest;

TEST_F(Scrolling, TreeScrollsOnceTheSpotPassesTwoThirds) {
  open(longBucket(), 80, 30);  // 28 rows for the tree, limit 18
  toggle({"a"});
  for (int i = 0; i < 18; i++) ch('j');
  EXPECT_EQ(screen_->viewPort().numberOfRows, 28);
  EXPECT_EQ(screen_->viewPort().firstRow, 2);
  EXPECT_EQ(screen_->scroll().cursorSpot, 18);
  EXPECT_EQ(screen_->scroll().offset, 0);
  EXPECT_EQ(trimmed(2), "  - a");
  EXPECT_EQ(row(1), std::string(80, '='));
  for (int i = 0; i < 7; i++) ch('j');
  EXPECT_EQ(screen_->scroll().cursorSpot, 25);
  EXPECT_EQ(screen_->scroll().offset, 7);  // the tree starts at screen row -5
  EXPECT_EQ(row(2), pairRow(6, 80));
  EXPECT_EQ(row(20), pairRow(24, 80));
  EXPECT_EQ(term_->cell(0, 20).bg, style_.cursorBg);
  // Rows scrolled out above the pane are not drawn: the separator stays.
  EXPECT_EQ(row(1), std::string(80, '='));
}

TEST_F(Scrolling, WideModeRedrawsTheSeparatorOverScrolledRows) {
  open(longBucket(), 100, 30);
  toggle({"a"});
  for (int i = 0; i < 25; i++) ch('j');
  EXPECT_EQ(row(1), std::string(50, '=') + "|" + std::string(49, '='));
  EXPECT_EQ(term_->text(0, 2, 51), pairRow(6, 50) + "|");
}

TEST_F(Scrolling, OpeningALongBucketKeepsItsOwnRowAtTheTop) {
  open(longBucket(), 80, 30);
  key(term::keyEnter);  // the cursor's spot becomes a's last row, index 40
  EXPECT_EQ(screen_->scroll().cursorSpot, 40);
  // The rule alone (offset 22) would scroll a itself out above the pane.
  EXPECT_EQ(screen_->scroll().offset, 0);
  EXPECT_EQ(trimmed(2), "  - a");
  EXPECT_EQ(term_->cell(0, 2).bg, style_.cursorBg);
  EXPECT_EQ(row(28), pairRow(25, 80));  // the pane's last row, above the message line
  EXPECT_EQ(trimmed(29), helpMessage);
}

// The screen rows below the header whose first cell is highlighted.
std::vector<int> highlightedRows(const term::MemoryTerminal& t, const Style& style) {
  std::vector<int> rows;
  for (int y = 1; y < t.size().height; y++)
    if (t.cell(0, y).bg == style.cursorBg) rows.push_back(y);
  return rows;
}

struct OpenCase {
  const char* what;
  int w, h;
  int before;  // buckets before the one opened
  int pairs;   // in the one opened
  int offset;  // after opening it
};

// The rule's offset is the spot (before + pairs) less the limit, (h - 2) * 2 / 3; the
// cursor's row is before - offset rows down the pane, which spans rows 2 to h - 2.
const OpenCase kOpens[] = {
    {"a long bucket at 80 by 24 stays at the top", 80, 24, 1, 100, 1},
    {"a long bucket at 120 by 40 stays at the top", 120, 40, 1, 100, 1},
    {"a long bucket at 80 by 10 stays at the top", 80, 10, 3, 30, 3},
    {"a long first bucket at 20 by 5 stays at the top", 20, 5, 0, 5, 0},
    {"a bucket just longer than the limit at 100 by 30", 100, 30, 5, 19, 5},
    {"a short bucket at 80 by 24 is placed by its last row", 80, 24, 10, 8, 4},
    {"a short bucket at 100 by 30 is placed by its last row", 100, 30, 20, 5, 7},
    {"a closed bucket on the limit at 20 by 5 stays above the message line", 20, 5, 2, 0, 1},
};

class OpeningABucket : public BrowserTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpeningABucket, KeepsTheCursorRowInThePane) {
  const OpenCase& c = GetParam();
  TreeShape t;
  for (int i = 0; i < c.before; i++) t.buckets["b" + pairName(i)] = {};
  for (int i = 0; i < c.pairs; i++) t.buckets["m"].pairs[pairName(i)] = "v";
  if (c.pairs == 0) t.buckets["m"] = {};
  t.buckets["z"] = {};
  open(t, c.w, c.h);
  for (int i = 0; i < c.before; i++) ch('j');
  if (c.pairs > 0) ch('l');
  ASSERT_EQ(cursor(), "m");
  EXPECT_EQ(screen_->scroll().cursorSpot, c.before + c.pairs);
  EXPECT_EQ(screen_->scroll().offset, c.offset);
  EXPECT_EQ(highlightedRows(*term_, style_), std::vector<int>{2 + c.before - c.offset});
  // Every step from there keeps the cursor's row highlighted inside the pane.
  for (char32_t k : {U'k', U'j', U'j', U'k', U'G', U'k', U'g'}) {
    ch(k);
    const std::vector<int> rows = highlightedRows(*term_, style_);
    ASSERT_EQ(rows.size(), 1u) << cursor();
    EXPECT_GE(rows[0], 2) << cursor();
    EXPECT_LE(rows[0], c.h - 2) << cursor();
  }
}

INSTANTIATE_TEST_SUITE_P(Scrolling, OpeningABucket, ::testing::ValuesIn(kOpens), CaseNames());

TEST_F(Scrolling, AVanishedCursorIsPlacedByItsDeepestVisibleAncestor) {
  open(longBucket(), 80, 30);
  toggle({"a"});
  for (int i = 0; i < 31; i++) ch('j');
  EXPECT_EQ(cursor(), "a/p30");
  EXPECT_EQ(screen_->scroll().offset, 13);
  ASSERT_FALSE(handle_->Update([](vorp::Tx& tx) { return tx.Bucket(vorp::Bytes::of("a"))->Delete(vorp::Bytes::of("p30")); }));
  key(term::keyCtrlR);
  EXPECT_EQ(cursor(), "a/p30");
  EXPECT_EQ(screen_->scroll().cursorSpot, 0);
  EXPECT_EQ(trimmed(2), "  - a");
}

TEST_F(Scrolling, StepsStopAtTheEnds) {
  open(longBucket(), 80, 24);
  EXPECT_FALSE(screen_->moveCursorUp());
  EXPECT_EQ(cursor(), "a");
  EXPECT_TRUE(screen_->moveCursorDown());
  EXPECT_FALSE(screen_->moveCursorDown());
  EXPECT_EQ(cursor(), "z");
  toggle({"a"});
  ch('g');
  EXPECT_TRUE(screen_->moveCursorUp());  // an open first bucket is its own predecessor
  EXPECT_EQ(cursor(), "a");
}

TEST_F(Scrolling, GGoesToTheLastPairOfAnOpenLastBucket) {
  TreeShape t = longBucket();
  t.buckets["z"].pairs = {{"m", "1"}, {"n", "2"}};
  open(t, 80, 24);
  toggle({"z"});
  ch('G');
  EXPECT_EQ(cursor(), "z/n");
}

TEST_F(Scrolling, JumpsMoveHalfTheTerminalHeightAndStopAtTheEnds) {
  open(longBucket(), 80, 25);
  toggle({"a"});
  key(term::keyCtrlF);
  EXPECT_EQ(cursor(), "a/p11");  // 25 / 2 = 12 rows down
  key(term::keyCtrlF);
  EXPECT_EQ(cursor(), "a/p23");
  for (int i = 0; i < 3; i++) key(term::keyCtrlF);
  EXPECT_EQ(cursor(), "z");
  key(term::keyCtrlB);
  EXPECT_EQ(cursor(), "a/p28");
  for (int i = 0; i < 4; i++) key(term::keyCtrlB);
  EXPECT_EQ(cursor(), "a");
  EXPECT_TRUE(screen_->jumpCursorDown(1000));
  EXPECT_EQ(cursor(), "z");
  EXPECT_TRUE(screen_->jumpCursorUp(-3));
  EXPECT_EQ(cursor(), "z");

  // From a cursor hidden in a closed bucket, the jump starts at that bucket.
  screen_->setCursor({"a", "p05"});
  ASSERT_FALSE(screen_->tree().toggleOpenBucket({"a"}));
  EXPECT_TRUE(screen_->jumpCursorDown(1));
  EXPECT_EQ(cursor(), "z");
}

TEST_F(Scrolling, JumpsInAnEmptyTreeLeaveTheCursor) {
  open({}, 80, 24);
  screen_->setCursor({"x"});
  EXPECT_TRUE(screen_->jumpCursorDown(12));
  EXPECT_TRUE(screen_->jumpCursorUp(12));
  EXPECT_EQ(cursor(), "x");
}

}  // namespace
}  // namespace browser_test
