#include "term/memory_terminal.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace {

using term::Cell;
using term::MemoryTerminal;

TEST(MemoryTerminal, SetCellIgnoresCellsOutsideTheGrid) {
  MemoryTerminal t(4, 2);
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 2}, {100, 100}})
    t.setCell(x, y, U'X', 1, 2);
  EXPECT_EQ(t.rows(), (std::vector<std::string>{"    ", "    "}));
  t.setCell(3, 1, U'é', 5, 6);
  EXPECT_EQ(t.cell(3, 1), (Cell{U'é', 5, 6}));
  EXPECT_EQ(t.row(1), "   é");
  EXPECT_EQ(t.cell(9, 9), Cell{});
  EXPECT_EQ(t.row(7), "");
}

TEST(MemoryTerminal, TwoCellCharactersTakeTwoCellsAndBreakLikeOnATerminal) {
  MemoryTerminal t(6, 1);
  t.setCell(1, 0, U'中', 3, 4);
  EXPECT_EQ(t.cell(1, 0), (Cell{U'中', 3, 4}));
  EXPECT_EQ(t.cell(2, 0), (Cell{term::wideContinuation, 3, 4}));
  EXPECT_EQ(t.row(0), " 中   ");  // shown once: six cells, five characters
  EXPECT_EQ(t.text(1, 0, 2), "中");

  t.setCell(2, 0, U'x', 1, 1);  // the second half: the first becomes a space
  EXPECT_EQ(t.row(0), "  x   ");
  t.setCell(3, 0, U'字', 1, 1);
  t.setCell(3, 0, U'y', 1, 1);  // the first half: the second becomes a space
  EXPECT_EQ(t.row(0), "  xy  ");
  t.setCell(3, 0, U'字', 1, 1);
  t.setCell(2, 0, U'😀', 1, 1);  // over the first half of another one
  EXPECT_EQ(t.row(0), "  😀  ");
  t.setCell(5, 0, U'字', 1, 1);  // the last column has no room for both halves
  EXPECT_EQ(t.cell(5, 0), (Cell{U' ', 1, 1}));
  t.clear(0, 0);
  EXPECT_EQ(t.row(0), "      ");
}

// The grid's own run writer keeps what one setCell a code point does: over and beside
// two-cell characters, at the last column, partly off the grid, after a clear.
TEST(MemoryTerminal, ARunOfCellsIsWrittenAsOneSetCellEach) {
  const char32_t chars[] = {U'a', U'中', U'😀', U'é', U' ', 0xFFFD, U'字'};
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    MemoryTerminal run(9, 3), single(9, 3);
    for (int step = 0; step < 6; ++step) {
      if (rng() % 5 == 0) {
        run.clear(1, 2);
        single.clear(1, 2);
      }
      std::u32string text;
      for (int i = static_cast<int>(rng() % 8); i > 0; --i) text += chars[rng() % std::size(chars)];
      const int x = static_cast<int>(rng() % 13) - 3, y = static_cast<int>(rng() % 5) - 1;
      const term::Attribute fg = static_cast<term::Attribute>(step);
      EXPECT_EQ(run.setCells(x, y, text, fg, 0), single.Terminal::setCells(x, y, text, fg, 0));
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 9; ++col)
          ASSERT_EQ(run.cell(col, row), single.cell(col, row)) << round << " " << step << " " << col << "," << row;
    }
  }
}

TEST(MemoryTerminal, ClearFlushAndResizeAreRecorded) {
  MemoryTerminal t(3, 1);
  t.setCell(0, 0, U'a', 1, 1);
  ASSERT_FALSE(t.flush());
  t.clear(0, 7);
  EXPECT_EQ(t.cell(0, 0), (Cell{U' ', 0, 7}));
  ASSERT_FALSE(t.flush());
  ASSERT_EQ(t.flushes().size(), 2u);
  EXPECT_EQ(t.flushes()[0][0], "a  ");
  EXPECT_EQ(t.flushes()[1][0], "   ");

  t.resize(5, 2);
  EXPECT_EQ(t.size().width, 3);  // not before the event is seen
  const term::Event e = t.pollEvent();
  EXPECT_EQ(t.size().width, 5);
  EXPECT_EQ(t.size().height, 2);
  EXPECT_EQ(e.type, term::EventType::resize);
  EXPECT_EQ(e.width, 5);
  EXPECT_EQ(e.height, 2);
}

TEST(MemoryTerminal, ScriptedEventsComeInOrderThenThrow) {
  MemoryTerminal t;
  t.pushText("a b");
  t.pushKey(term::keyEsc);
  const term::Event a = t.pollEvent();
  EXPECT_EQ(a.key, 0);
  EXPECT_EQ(a.ch, U'a');
  const term::Event space = t.pollEvent();
  EXPECT_EQ(space.key, term::keySpace);
  EXPECT_EQ(space.ch, 0);
  EXPECT_EQ(t.pollEvent().ch, U'b');
  EXPECT_EQ(t.pollEvent().key, term::keyEsc);
  EXPECT_THROW(t.pollEvent(), std::runtime_error);
}

TEST(MemoryTerminal, InitAndRestoreAreCounted) {
  MemoryTerminal t;
  t.restore();  // not initialised: nothing to restore
  EXPECT_EQ(t.restoreCount(), 0);
  ASSERT_FALSE(t.init());
  EXPECT_TRUE(t.initialised());
  t.restore();
  EXPECT_FALSE(t.initialised());
  EXPECT_EQ(t.initCount(), 1);
  EXPECT_EQ(t.restoreCount(), 1);
}

TEST(MemoryTerminal, ScriptedInputArrivesAloneOrTogether) {
  MemoryTerminal t(3, 1);
  t.pushText("ab");
  t.pushInput("c\x1b[Adeco\xffrated\x1b");  // one read, decoded as a real terminal's
  t.pushPaste("p\nq");
  EXPECT_EQ(t.pollEvent().ch, U'a');
  EXPECT_FALSE(t.eventPending());  // b comes on its own
  EXPECT_EQ(t.pollEvent().ch, U'b');
  EXPECT_EQ(t.pollEvent().ch, U'c');
  EXPECT_TRUE(t.eventPending());
  EXPECT_EQ(t.pollEvent().key, term::keyArrowUp);
  std::string text;
  while (t.eventPending()) {
    const term::Event e = t.pollEvent();
    if (e.ch) text += static_cast<char>(e.ch);
    if (e.key == term::keyEsc) text += "<esc>";
  }
  EXPECT_EQ(text, "decorated<esc>");
  const term::Event paste = t.pollEvent();
  EXPECT_EQ(paste.type, term::EventType::paste);
  EXPECT_EQ(paste.text, "p\nq");
  EXPECT_FALSE(t.eventPending());
  // An event on its own has arrived once the screen was drawn after the last poll.
  t.pushKey(term::keyEsc);
  EXPECT_FALSE(t.eventPending());
  EXPECT_FALSE(t.flush());
  EXPECT_TRUE(t.eventPending());
  EXPECT_EQ(t.pollEvent().key, term::keyEsc);
}

}  // namespace
