// Cursor steps and jumps, and the scrolling rule: the cursor's spot sits at most two thirds
// down the tree pane.
#include <cstdio>

#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

std::string pairName(int i) {
  char buf[8];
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
  // The row above the pane lands on the separator, which only wide mode draws again.
  EXPECT_EQ(row(1), pairRow(5, 80));
}

TEST_F(Scrolling, WideModeRedrawsTheSeparatorOverScrolledRows) {
  open(longBucket(), 100, 30);
  toggle({"a"});
  for (int i = 0; i < 25; i++) ch('j');
  EXPECT_EQ(row(1), std::string(50, '=') + "|" + std::string(49, '='));
  EXPECT_EQ(term_->text(0, 2, 51), pairRow(6, 50) + "|");
}

TEST_F(Scrolling, OpeningALongBucketPlacesItsLastRowOnTheLine) {
  open(longBucket(), 80, 30);
  key(term::keyEnter);  // the cursor's spot becomes a's last row, index 40
  EXPECT_EQ(screen_->scroll().cursorSpot, 40);
  EXPECT_EQ(screen_->scroll().offset, 22);
  EXPECT_EQ(row(2), pairRow(21, 80));  // a itself has scrolled out above the pane
  EXPECT_EQ(row(20), pairRow(39, 80));
  EXPECT_EQ(trimmed(21), "  + z");
}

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
