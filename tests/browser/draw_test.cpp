// What the browser draws: header, separator, tree rows, detail pane, message line, and the
// sizes at which texts no longer fit.
#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

std::string spaces(size_t n) { return std::string(n, ' '); }
std::string padded(const std::string& s, size_t w) { return s + spaces(w - s.size()); }

using Drawing = BrowserTest;

TEST_F(Drawing, NarrowTerminalHasTreeOnlyAndPairRowsSpanTheWidth) {
  open(sample(), 80, 24);
  toggle({"a"});
  EXPECT_EQ(row(0), spaces(33) + "dunskip: test.db" + spaces(31));
  EXPECT_EQ(row(1), std::string(80, '='));
  EXPECT_EQ(trimmed(2), "  - a");
  EXPECT_EQ(trimmed(3), "    + b");
  EXPECT_EQ(row(4), padded("    k1: v1", 80));
  EXPECT_EQ(trimmed(5), "    k2: v2");
  EXPECT_EQ(trimmed(6), "  + c");
  EXPECT_EQ(trimmed(23), helpMessage);
  for (int y = 1; y < 24; y++) EXPECT_NE(term_->cell(40, y).ch, U'|') << y;

  // The cursor row: a bucket is highlighted as far as its text, a pair across the tree.
  EXPECT_EQ(term_->cell(4, 2).bg, style_.cursorBg);
  EXPECT_EQ(term_->cell(5, 2).bg, style_.defaultBg);
  ch('j');
  ch('j');
  EXPECT_EQ(term_->cell(79, 4).bg, style_.cursorBg);
  EXPECT_EQ(term_->cell(79, 4).fg, style_.cursorFg);
  EXPECT_EQ(term_->cell(0, 2).bg, style_.defaultBg);
  EXPECT_EQ(term_->cell(0, 0).bg, style_.titleBg);
  EXPECT_EQ(term_->cell(79, 0).fg, style_.titleFg);
}

TEST_F(Drawing, WiderThan80ColumnsAddsDividerAndDetails) {
  open(sample(), 81, 24);
  EXPECT_EQ(row(1), std::string(40, '=') + "|" + std::string(40, '='));
  for (int y = 1; y < 24; y++) EXPECT_EQ(term_->cell(40, y).ch, U'|') << y;
  EXPECT_EQ(term_->text(42, 2, 7), "Path: a");
  EXPECT_EQ(term_->text(42, 3, 10), "Buckets: 1");
  EXPECT_EQ(term_->text(42, 4, 8), "Pairs: 2");
  toggle({"a"});
  EXPECT_EQ(term_->text(0, 4, 41), padded("    k1: v1", 40) + "|");
  EXPECT_EQ(term_->cell(39, 4).ch, U' ');
}

TEST_F(Drawing, HeaderIsCentredWithPaddingOnBothSides) {
  open(sample(), 100, 24);
  screen_ = std::make_unique<BrowserScreen>(*term_, session_.get(), "a.db");
  redraw();
  // 13 bytes of text, (100 - 13) / 2 + 1 = 44 spaces each side; the last falls off the grid.
  EXPECT_EQ(row(0), spaces(44) + "dunskip: a.db" + spaces(43));
  // A name longer than the terminal: no padding, cut by the grid.
  screen_ = std::make_unique<BrowserScreen>(*term_, session_.get(), std::string(200, 'n'));
  redraw();
  EXPECT_EQ(row(0), "dunskip: " + std::string(91, 'n'));
}

TEST_F(Drawing, LongRowsAreCutWithDots) {
  TreeShape t;
  t.buckets["k"].pairs = {{"k", "v"}, {"long", std::string(63, 'v')}};
  t.buckets[std::string(60, 'n')] = {};
  open(t, 60, 24);
  toggle({"k"});
  EXPECT_EQ(row(3), padded("    k: v", 60));
  // "    long: " + 63 bytes = 73 > 60: the first 57 bytes and "..."
  EXPECT_EQ(row(4), ("    long: " + std::string(47, 'v') + "..."));
  // 4 + 60 bytes of bucket text plus 4 of padding > 60: the first 53 bytes and "..."
  EXPECT_EQ(trimmed(5), "  + " + std::string(49, 'n') + "...");
}

TEST_F(Drawing, DetailPaneShowsLinesOfAValueBelowEachOtherAndWrapsWithIndent) {
  TreeShape t;
  t.buckets["a"].pairs = {{"k", "one\ntwo\nthree"}, {"w", std::string(100, 'x')}};
  open(t, 100, 24);
  toggle({"a"});
  ch('j');
  EXPECT_EQ(term_->text(52, 2, 11), "Path: a → k");
  EXPECT_EQ(term_->text(52, 3, 6), "Key: k");
  EXPECT_EQ(term_->text(52, 4, 11), "Value: one ");
  EXPECT_EQ(term_->text(52, 5, 4), "two ");
  EXPECT_EQ(term_->text(52, 6, 6), "three ");
  ch('j');
  // maxWidth 49: pieces of 48 bytes, continuations indented by the label's 7.
  EXPECT_EQ(term_->text(52, 4, 49), "Value: " + std::string(41, 'x') + " ");
  EXPECT_EQ(term_->text(52, 5, 49), spaces(7) + std::string(41, 'x') + " ");
  EXPECT_EQ(term_->text(52, 6, 26), spaces(7) + std::string(18, 'x') + " ");
  // An unknown path shows the lookup's error.
  screen_->setCursor({"gone", "k"});
  redraw();
  EXPECT_EQ(term_->text(52, 2, 15), "Path: gone → k ");
  EXPECT_EQ(term_->text(52, 3, 13), "Invalid Path ");
}

// Two-cell characters take two cells and count two; a cut through one leaves a space in
// its first cell, so that every column after it stays where it is.
std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(Drawing, TwoCellCharactersInRowsAndHeaderKeepTheColumns) {
  TreeShape t;
  t.buckets["k"].pairs = {{"k", "中文"}, {"l", "x" + times("中", 40)}, {"m", times("中", 40)}};
  t.buckets[times("字", 40)] = {};
  open(t, 60, 24);
  screen_ = std::make_unique<BrowserScreen>(*term_, session_.get(), "中.db");
  redraw();
  // 14 cells of text (15 bytes): (60 - 14) / 2 + 1 = 24 spaces each side, cut by the grid.
  EXPECT_EQ(row(0), spaces(24) + "dunskip: 中.db" + spaces(22));
  toggle({"k"});
  EXPECT_EQ(row(3), "    k: 中文" + spaces(49));  // padded to the width in cells
  EXPECT_EQ(term_->cell(7, 3).ch, U'中');
  EXPECT_EQ(term_->cell(8, 3).ch, term::wideContinuation);
  // 57 cells before "...": "    l: x" and 24 whole characters, the 25th cut: a space.
  EXPECT_EQ(row(4), "    l: x" + times("中", 24) + " ...");
  EXPECT_EQ(term_->text(56, 4, 4), " ...");
  EXPECT_EQ(row(5), "    m: " + times("中", 25) + "...");  // exactly 57: no space
  // A bucket: indent and 49 cells of name, the last half a character.
  EXPECT_EQ(trimmed(6), "  + " + times("字", 24) + " ...");
  EXPECT_EQ(term_->text(52, 6, 4), " ...");
}

TEST_F(Drawing, DetailPaneWrapsTwoCellCharactersWhole) {
  TreeShape t;
  t.buckets["a"].pairs = {{"k", times("中", 60)}, {"wé", "é"}};
  open(t, 100, 24);
  toggle({"a"});
  ch('j');
  // maxWidth 49, pieces of 48 cells: "Value: " and 20 characters, then a space for the 21st,
  // which starts the next row after the indent of 7.
  EXPECT_EQ(term_->text(52, 4, 49), "Value: " + times("中", 20) + "  ");
  EXPECT_EQ(term_->cell(99, 4).ch, U' ');
  EXPECT_EQ(term_->text(52, 5, 49), spaces(7) + times("中", 20) + "  ");
  EXPECT_EQ(term_->text(52, 6, 49), spaces(7) + times("中", 20) + spaces(2));
  EXPECT_EQ(term_->text(52, 7, 5), spaces(5));
  ch('j');
  // Without two-cell characters nothing changes: é is drawn in one cell and counts its bytes.
  EXPECT_EQ(term_->text(52, 3, 8), "Key: wé ");
  EXPECT_EQ(term_->text(52, 4, 9), "Value: é ");
}

// A value of megabytes on one line, two-cell characters and invalid bytes on the wrap
// boundaries: the screen, in text and in hex, is the one its first bytes alone give.
TEST_F(Drawing, ALongOneLineValueShowsWhatItsStartShows) {
  std::string value;
  while (value.size() < (6 << 20))
    value +=
        "abcdefghij\xE4\xB8\xAD"
        "klm\xE4\xB8"
        "\xFF"
        "nopqrs";
  TreeShape t;
  t.buckets["a"].pairs = {{"k", value}, {"l", "short"}};
  open(t, 101, 30);
  toggle({"a"});
  ch('j');
  for (bool hex : {false, true}) {
    if (hex) ch('v');
    ASSERT_FALSE(session_->updatePairValue({"a", "k"}, value));
    redraw();
    const std::vector<std::string> shown = term_->rows();
    ASSERT_FALSE(session_->updatePairValue({"a", "k"}, value.substr(0, 4096)));
    redraw();
    EXPECT_EQ(shown, term_->rows()) << hex;
    EXPECT_NE(shown[hex ? 8 : 4].find(hex ? "00000000  61 62 63" : "Value: abcdefghij\xE4\xB8\xAD"),
              std::string::npos)
        << hex;
    EXPECT_NE(term_->cell(62, 28).ch, U' ') << hex;  // down to the row above the message line
  }
}

TEST_F(Drawing, ABucketNameWithALineBreakTakesTwoRows) {
  TreeShape t;
  t.buckets["x\ny"] = {};
  t.buckets["z"].pairs = {{"p", "q"}};
  open(t, 80, 24);
  ch('j');
  key(term::keyEnter);
  EXPECT_EQ(trimmed(2), "  + x");
  EXPECT_EQ(trimmed(3), "y");
  EXPECT_EQ(trimmed(4), "  - z");
  EXPECT_EQ(trimmed(5), "    p: q");
  EXPECT_EQ(term_->cell(0, 4).bg, style_.cursorBg);
}

// A multi-line name anywhere makes the screen lay out every row from the top; rows before
// such a bucket must land exactly where the row-by-position drawing puts them.
TEST_F(Drawing, BothLayoutsAgreeOnRowsBeforeAMultiLineName) {
  TreeShape t;
  for (int i = 0; i < 60; i++) t.buckets["m"].pairs["p" + std::to_string(100 + i)] = "v";
  t.buckets["m"].buckets["inner"].pairs = {{"x", "y"}};
  // Writes added into the file, opens it afresh and scrolls down.
  auto screenAfterScrolling = [&](const TreeShape& added) {
    open(added, 100, 20);
    toggle({"m"});
    toggle({"m", "inner"});
    for (int i = 0; i < 30; i++) ch('j');
    EXPECT_GT(screen_->scroll().offset, 0);
    return term_->rows();
  };
  const std::vector<std::string> byPosition = screenAfterScrolling(t);
  TreeShape last;
  last.buckets["~\nlast"] = {};  // sorts after m, far below the screen
  EXPECT_EQ(screenAfterScrolling(last), byPosition);
}

struct PaneCase {
  const char* what;
  int w, h;
};

const PaneCase kPanes[] = {{"at 80 by 24", 80, 24}, {"at 120 by 40", 120, 40}};

class TreePane : public BrowserTest, public ::testing::WithParamInterface<PaneCase> {};

// Scrolled by opening a long bucket, by G and past a name of three lines, the tree never
// draws on the header, the separator or the message line; the message line holds the
// message alone (and the divider, in wide mode).
TEST_P(TreePane, RowsStayBetweenTheSeparatorAndTheMessageLine) {
  const auto [what, w, h] = GetParam();
  TreeShape t;
  t.buckets["a\nb\nc"] = {};
  for (int i = 0; i < 100; i++)
    t.buckets["m"].pairs["key" + std::to_string(1000 + i)] = std::string(300, 'v');
  t.buckets["n"] = {};
  open(t, w, h);
  const bool wide = w > 80;
  const std::string header = row(0);
  const std::string separator =
      wide ? std::string(w / 2, '=') + "|" + std::string(w - w / 2 - 1, '=') : std::string(w, '=');
  auto messageRow = [&, w = w](const std::string& m) {
    return wide ? padded(m, w / 2) + "|" + spaces(w - w / 2 - 1) : padded(m, w);
  };
  auto expectFrame = [&, h = h](const std::string& step, const std::string& m) {
    EXPECT_EQ(row(0), header) << step;
    EXPECT_EQ(row(1), separator) << step;
    EXPECT_EQ(row(h - 1), messageRow(m)) << step;
  };
  ch('j');
  ch('l');  // m opens; its row stays in the pane, the name above it goes out at the top
  EXPECT_EQ(cursor(), "m");
  EXPECT_EQ(trimmed(2).substr(0, 5), "  - m");
  expectFrame("j l", helpMessage);
  ch('G');
  EXPECT_EQ(cursor(), "n");
  expectFrame("G", helpMessage);
  ch('k');
  EXPECT_EQ(cursor(), "m/key1099");
  ch('e');
  key(term::keyCtrlU);
  typeLine("x");
  EXPECT_EQ(screen_->message(), "Pair updated!");
  expectFrame("e", "Pair updated!");
  ch('g');
  expectFrame("g", "Pair updated!");
}

INSTANTIATE_TEST_SUITE_P(Drawing, TreePane, ::testing::ValuesIn(kPanes), CaseNames());

TEST_F(Drawing, DetailsOfABucketStillBeingReadFollowOnceItIs) {
  TreeShape t;
  for (int i = 0; i < 6000; i++) t.buckets["big"].pairs["k" + std::to_string(100000 + i)] = std::string(100, 'v');
  t.buckets["small"].pairs["p"] = "q";
  open(t, 120, 30);
  // The sizes below the counts are worked out within each draw here, so that what is
  // pending is the counts alone, however slow the build.
  screen_->setSizesDrawBudget(std::chrono::seconds(60));
  screen_->setDetailsBudget(std::chrono::seconds(60));
  key(term::keyCtrlR);
  EXPECT_EQ(trimmed(4).substr(60), "| Pairs: 6000");  // read at once within the draw's budget
  screen_->setDetailsBudget(std::chrono::microseconds(0));
  key(term::keyCtrlR);  // the reload reuses what the last tree read of "big": no slices
  EXPECT_EQ(trimmed(4).substr(60), "| Pairs: 6000");
  EXPECT_FALSE(screen_->hasPendingWork());
  // A fresh session: "big" not read yet, one slice per draw.
  screen_.reset();
  session_ = std::make_unique<Session>(handle_.get());
  screen_ = std::make_unique<BrowserScreen>(*term_, session_.get(), "test.db");
  screen_->setSizesDrawBudget(std::chrono::seconds(60));
  screen_->setDetailsBudget(std::chrono::microseconds(0));
  redraw();
  EXPECT_EQ(trimmed(2).substr(60), "| Path: big");
  EXPECT_EQ(trimmed(3).substr(60), "|");
  ASSERT_TRUE(screen_->hasPendingWork());
  ch('j');  // keys keep working meanwhile
  EXPECT_EQ(cursor(), "small");
  EXPECT_EQ(trimmed(3).substr(60), "| Buckets: 0");
  EXPECT_FALSE(screen_->hasPendingWork());  // the cursor's bucket is read at once
  ch('k');
  EXPECT_EQ(trimmed(3).substr(60), "|");
  int slices = 0;
  for (; screen_->hasPendingWork(); slices++) {
    screen_->doPendingWork();
    redraw();
  }
  EXPECT_GE(slices, 1);
  EXPECT_EQ(trimmed(3).substr(60), "| Buckets: 0");
  EXPECT_EQ(trimmed(4).substr(60), "| Pairs: 6000");
}

TEST_F(Drawing, WithoutAModelOnlyHeaderAndMessage) {
  term_ = std::make_unique<term::MemoryTerminal>(100, 24);
  screen_ = std::make_unique<BrowserScreen>(*term_, nullptr, "bad.db");
  redraw();
  EXPECT_EQ(row(0), spaces(43) + "dunskip: bad.db" + spaces(42));
  for (int y = 1; y < 23; y++) EXPECT_EQ(trimmed(y), "") << y;
  EXPECT_EQ(trimmed(23), invalidDbMessage);
}

TEST_F(Drawing, AnEmptyFileAsksForItsFirstBucketAtOnce) {
  open({}, 80, 24);
  EXPECT_EQ(screen_->mode(), BrowserMode::insertBucketAtParent);
  ASSERT_TRUE(screen_->inputDialog());
  EXPECT_NE(term_->rows()[6].find("Create Root Bucket"), std::string::npos);
  EXPECT_EQ(trimmed(23), helpMessage);
}

TEST_F(Drawing, MultilineTextAlwaysEnds) {
  open(sample(), 20, 10);
  struct Case {
    std::string msg;
    int indent, maxWidth, rows;
  } cases[] = {
      {"abcdefghij", 2, 5, 4},         // abcd, then the indent and 2 bytes, twice, then ij
      {"abcdefghijklmnop", 10, 5, 4},  // an indent without room is dropped
      {"abcdefghij", 4, 5, 3},         // indent equal to the piece: dropped too
      {"abcdefghij", 0, 1, 1},         // nothing wraps below 2 columns
      {"abcdefghij", 3, 0, 1},
      {"abcdefghij", -3, -7, 1},
      {"", 3, 10, 1},
      {"a\n\nb\n", 0, 10, 4},
      {std::string(100000, 'x'), 9, 39, 10},  // a long value is laid out down to the last row only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screen_->drawMultilineText(c.msg, c.indent, 0, 0, c.maxWidth, 8, 1), c.rows)
        << c.msg.substr(0, 20) << " " << c.indent << " " << c.maxWidth;
  }
}

// Every size from one cell up, a tree deeper than the terminal is wide, each dialog open:
// drawing must end and stay inside every string (the sanitizers watch the indexing).
TEST_F(Drawing, TinyTerminalsStillDraw) {
  TreeShape t;
  TreeShape* level = &t;
  Path deep;
  for (int i = 0; i < 12; i++) {
    std::string name = "level" + std::to_string(i) + std::string(i * 3, 'n');
    deep.push_back(name);
    level->pairs["e"] = "";
    level = &level->buckets[name];
  }
  level->pairs = {{"key", "value\nwith lines " + std::string(300, 'v')}};
  open(t, 1, 1);
  for (size_t i = 1; i <= deep.size(); i++) ASSERT_FALSE(session_->tree()->toggleOpenBucket(Path(deep.begin(), deep.begin() + i)));
  const char32_t dialogKeys[] = {U'r', U'b', U'B', U'p', U'P', U'D', U'x', U'X', U'e'};
  for (int w : {1, 2, 3, 4, 5, 7, 12, 16, 20, 40, 81}) {
    for (int h : {1, 2, 3, 5, 8, 24}) {
      term_ = std::make_unique<term::MemoryTerminal>(w, h);
      screen_ = std::make_unique<BrowserScreen>(*term_, session_.get(), "test.db");
      redraw();
      ch('G');
      for (char32_t k : dialogKeys) {
        ch(k);
        key(term::keyEsc);
        if (screen_->mode() == BrowserMode::confirmDelete) ch('n');
        EXPECT_EQ(screen_->mode(), BrowserMode::browse) << w << "x" << h;
      }
      key(term::keyCtrlF);
      key(term::keyCtrlB);
      ch('g');
    }
  }
  EXPECT_NE(fileTree().find("\"value\\nwith lines "), std::string::npos);  // nothing was changed
}

}  // namespace
}  // namespace browser_test
