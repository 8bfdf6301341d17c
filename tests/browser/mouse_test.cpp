// The paging keys and the mouse in the browser: the page keys are more chords of the jumps
// and the ends; the wheel moves the cursor three rows, a click on a tree row puts the cursor
// there and a click on the cursor's bucket opens or closes it; everything else a click
// lands on, and every click on a dialog, does nothing. Mouse reports go in as the terminal
// sends them, through the input decoder.
#include <cstdio>
#include <string>
#include <vector>

#include "term/input_decoder.h"
#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

using term::MouseAction;
using term::MouseButton;

// a holding p00 .. p39, then the bucket z holding q: with a open, row i is p(i - 1).
TreeShape longBucket() {
  TreeShape t;
  for (int i = 0; i < 40; i++) {
    char name[8];
    std::snprintf(name, sizeof name, "p%02d", i);
    t.buckets["a"].pairs[name] = "v";
  }
  t.buckets["z"].pairs["q"] = "w";
  return t;
}

class Mouse : public BrowserTest {
 protected:
  // One mouse event, then the redraw; whether the screen used it.
  bool mouse(const term::Event& e) {
    const bool used = screen_->handleMouseEvent(e);
    redraw();
    return used;
  }
  bool click(int x, int y) {
    return mouse(term::mouseEvent(MouseButton::left, MouseAction::press, x, y));
  }
  bool wheel(MouseButton b) { return mouse(term::mouseEvent(b, MouseAction::press, 10, 10)); }
  // The bytes as the terminal sends them, decoded, each event to the screen.
  void input(const std::string& bytes) {
    term::InputDecoder d;
    d.feed(bytes);
    d.expire();
    while (auto e = d.next()) {
      ASSERT_EQ(e->type, term::EventType::mouse) << bytes;
      mouse(*e);
    }
  }
};

// Each page key moves the cursor exactly as the key it stands for, from the same start.
TEST_F(Mouse, PageKeysDoWhatTheirOriginalsDo) {
  const struct {
    term::Event added, original;
  } cases[] = {
      {term::keyEvent(term::keyPgdn), term::keyEvent(term::keyCtrlF)},
      {term::keyEvent(term::keySpace), term::keyEvent(term::keyCtrlF)},
      {term::keyEvent(term::keyPgup), term::keyEvent(term::keyCtrlB)},
      {term::keyEvent(term::keyHome), term::charEvent(U'g')},
      {term::keyEvent(term::keyEnd), term::charEvent(U'G')},
  };
  open(longBucket(), 80, 24);
  toggle({"a"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added.key);
    std::vector<std::string> seen[2];
    for (int which = 0; which < 2; ++which) {
      screen_->setCursor({"a", "p20"});
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(press(which ? c.original : c.added), ScreenIndex::browser);
        seen[which].push_back(cursor());
      }
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[0].back(), "a/p20");
  }
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);  // Space opened no dialog
}

TEST_F(Mouse, TheWheelMovesTheCursorThreeRowsAndStopsAtTheEnds) {
  open(longBucket(), 80, 24);
  toggle({"a"});
  EXPECT_EQ(cursor(), "a");
  EXPECT_TRUE(wheel(MouseButton::wheelDown));
  EXPECT_EQ(cursor(), "a/p02");
  wheel(MouseButton::wheelDown);
  EXPECT_EQ(cursor(), "a/p05");
  wheel(MouseButton::wheelUp);
  EXPECT_EQ(cursor(), "a/p02");
  wheel(MouseButton::wheelUp);
  EXPECT_EQ(cursor(), "a");
  screen_->setCursor({"a", "p38"});
  wheel(MouseButton::wheelDown);
  EXPECT_EQ(cursor(), "z");  // the last row
}

TEST_F(Mouse, AClickPutsTheCursorOnTheRowAndOnItsBucketOpensOrClosesIt) {
  open(longBucket(), 80, 24);
  EXPECT_EQ(trimmed(3), "  + z");
  EXPECT_TRUE(click(5, 3));
  EXPECT_EQ(cursor(), "z");
  EXPECT_EQ(rowPaths(screen_->tree()), "a z");  // the first click only selects
  click(5, 3);
  EXPECT_EQ(rowPaths(screen_->tree()), "a z z/q");
  EXPECT_EQ(trimmed(4), "    q: w");
  click(1, 4);
  EXPECT_EQ(cursor(), "z/q");
  click(1, 4);  // on the cursor's pair: no edit dialog
  EXPECT_EQ(cursor(), "z/q");
  EXPECT_EQ(screen_->inputDialog(), nullptr);
  click(5, 3);
  EXPECT_EQ(cursor(), "z");
  click(5, 3);
  EXPECT_EQ(rowPaths(screen_->tree()), "a z");
  click(70, 2);  // anywhere along the row
  EXPECT_EQ(cursor(), "a");
  click(0, 2);
  EXPECT_EQ(rowPaths(screen_->tree()).substr(0, 10), "a a/p00 a/");
}

TEST_F(Mouse, AClickFollowsTheScrolledTree) {
  open(longBucket(), 80, 24);  // 22 rows for the tree, limit 14
  toggle({"a"});
  screen_->setCursor({"a", "p30"});  // spot 31: offset 17, the tree starts at screen row -15
  redraw();
  EXPECT_EQ(screen_->scroll().offset, 17);
  EXPECT_EQ(trimmed(2), "    p16: v");
  click(3, 2);
  EXPECT_EQ(cursor(), "a/p16");
}

TEST_F(Mouse, ClicksOffTheTreeRowsDoNothing) {
  open(longBucket(), 80, 24);
  for (const int width : {80, 100}) {
    SCOPED_TRACE(width);
    show(width, 24, {});
    const std::string before = rowPaths(screen_->tree());
    // Header, separator, message line, below the last row; in wide mode the column of the
    // bar and the detail pane; cells off the grid.
    std::vector<std::pair<int, int>> cells = {{3, 0},  {3, 1},     {3, 23}, {3, 4}, {3, 20},
                                              {-1, 2}, {width, 2}, {3, -1}, {3, 24}};
    if (width > 80) cells.insert(cells.end(), {{50, 2}, {51, 3}, {99, 2}});
    for (const auto& [x, y] : cells) {
      click(x, y);
      EXPECT_EQ(cursor(), "a") << x << "," << y;
      EXPECT_EQ(rowPaths(screen_->tree()), before) << x << "," << y;
    }
    click(49 * (width > 80), 3);  // the last cell of the tree pane's row is still the row
    EXPECT_EQ(cursor(), "z");
  }
}

TEST_F(Mouse, OtherButtonsReleasesAndDragsDoNothing) {
  open(longBucket(), 80, 24);
  for (const auto& [b, a] : {std::pair{MouseButton::left, MouseAction::release},
                             {MouseButton::left, MouseAction::drag},
                             {MouseButton::right, MouseAction::press},
                             {MouseButton::middle, MouseAction::press},
                             {MouseButton::none, MouseAction::release}}) {
    EXPECT_FALSE(mouse(term::mouseEvent(b, a, 3, 3)));
    EXPECT_EQ(cursor(), "a");
  }
}

TEST_F(Mouse, NoClickOrWheelReachesADialogOrTheTreeBehindIt) {
  open(longBucket(), 80, 24);
  ch('r');  // the rename dialog over the tree
  ASSERT_NE(screen_->inputDialog(), nullptr);
  const BrowserMode mode = screen_->mode();
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 80; x += 7) EXPECT_FALSE(click(x, y));
  EXPECT_FALSE(wheel(MouseButton::wheelDown));
  EXPECT_EQ(screen_->mode(), mode);
  EXPECT_EQ(cursor(), "a");
  EXPECT_EQ(screen_->inputDialog()->GetValue(), "a");
  key(term::keyEsc);
  ch('D');  // the delete confirmation: no click answers it
  ASSERT_NE(screen_->confirmDialog(), nullptr);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 80; x += 3) click(x, y);
  EXPECT_EQ(screen_->mode(), BrowserMode::confirmDelete);
  EXPECT_EQ(rowPaths(screen_->tree()), "a z");
}

// A bucket whose name holds a line break takes two rows: both are its, the rows below
// follow one further down.
TEST_F(Mouse, ATallRowIsClickedOnAnyOfItsLines) {
  TreeShape t;
  t.buckets["a"] = {};
  t.buckets["b\nb"] = {};
  t.buckets["c"] = {};
  open(t, 80, 24);
  EXPECT_EQ(trimmed(3), "  + b");
  EXPECT_EQ(trimmed(4), "b");
  EXPECT_EQ(trimmed(5), "  + c");
  click(2, 4);
  EXPECT_EQ(screen_->cursor(), (Path{"b\nb"}));
  click(2, 5);
  EXPECT_EQ(cursor(), "c");
  click(2, 3);
  EXPECT_EQ(screen_->cursor(), (Path{"b\nb"}));
  click(2, 6);  // below the last row
  EXPECT_EQ(screen_->cursor(), (Path{"b\nb"}));
}

// Reports in the SGR (1006) and the classic encoding, as bytes from the terminal.
TEST_F(Mouse, ReportsFromTheTerminalInBothEncodingsAct) {
  open(longBucket(), 80, 24);
  toggle({"a"});
  screen_->setCursor({"a", "p00"});  // on a pair: the tree is not scrolled
  redraw();
  input("\x1b[<0;4;5M\x1b[<0;4;5m");  // press and release on screen row 4: a/p01
  EXPECT_EQ(cursor(), "a/p01");
  input("\x1b[<65;4;5M");  // wheel down
  EXPECT_EQ(cursor(), "a/p04");
  input("\x1b[M `(");  // classic: left press at column 63, row 7 (a/p04), release
  input("\x1b[M#`(");
  EXPECT_EQ(cursor(), "a/p04");
  input("\x1b[M !$");  // classic press on row 3: a/p00
  EXPECT_EQ(cursor(), "a/p00");
  input("\x1b[M`!!");  // classic wheel up
  EXPECT_EQ(cursor(), "a");
}

}  // namespace
}  // namespace browser_test
