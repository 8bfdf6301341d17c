// The sizes of buckets in the browser: the detail pane's lines below the counts (known at
// once for a small bucket, a slice at a time for a big one) and the sizes screen of 's'
// (order, percentages, bars, descending and going up, sorting, Esc stopping, leaving with
// the browser's cursor on the bucket last selected).
#include <gtest/gtest.h>

#include <string>

#include "base/byte_size.h"
#include "sizes/sizes_screen.h"
#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

// "big": n pairs of 100-byte values and the bucket "inner" (paged); "mid": 100 pairs;
// "tiny": one pair (inline); "empty".
TreeShape sized(int n) {
  TreeShape t;
  for (int i = 0; i < n; i++)
    t.buckets["big"].pairs["k" + std::to_string(100000 + i)] = std::string(100, 'v');
  for (int i = 0; i < 80; i++)
    t.buckets["big"].buckets["inner"].pairs["i" + std::to_string(1000 + i)] = std::string(90, 'i');
  for (int i = 0; i < 100; i++)
    t.buckets["mid"].pairs["m" + std::to_string(1000 + i)] = std::string(60, 'm');
  t.buckets["tiny"].pairs["p"] = "q";
  t.buckets["empty"] = {};
  return t;
}

class Sizes : public BrowserTest {
 protected:
  // The engine's measure of the bucket at path (none: the top level) and the file's bytes.
  vorp::SubtreeSize measured(const Path& path) {
    vorp::SubtreeSize s;
    EXPECT_FALSE(handle_->View([&](vorp::Tx& tx) {
      vorp::Bucket* b = tx.Root();
      for (const std::string& n : path) b = b->Nested(vorp::Bytes::of(n));
      auto [size, err] = tx.Measure(b);
      s = size;
      fileBytes = uint64_t(tx.Size());
      return err;
    }));
    return s;
  }
  // The sizes screen 's' opened last, once the browser has handed it over.
  SizesScreen& sizes() {
    if (std::unique_ptr<Screen> s = screen_->takeOpenedScreen()) shown_ = std::move(s);
    return static_cast<SizesScreen&>(*shown_);
  }
  // A key on the sizes screen and its redraw.
  ScreenIndex onSizes(const term::Event& e) {
    const ScreenIndex next = sizes().handleKeyEvent(e);
    layoutAndDrawScreen(*term_, sizes(), style_);
    return next;
  }
  void settleSizes() {
    while (sizes().hasPendingWork()) sizes().doPendingWork();
    layoutAndDrawScreen(*term_, sizes(), style_);
  }
  // A list row as the sizes screen draws it: size, share, bar, pairs, name.
  static std::string listRow(const vorp::SubtreeSize& s, uint64_t whole, const std::string& name) {
    auto pad = [](std::string t, size_t n) {
      return std::string(n > t.size() ? n - t.size() : 0, ' ') + t;
    };
    const size_t cells = whole ? size_t((s.bytes * 20 + whole / 2) / whole) : 0;
    return pad(base::humanBytes(s.bytes), 10) + " " + pad(base::percentOf(s.bytes, whole), 6) +
           " [" + std::string(cells, '#') + std::string(20 - cells, ' ') + "] " +
           pad(groupedCount(s.pairs), 14) + "  " + name;
  }

  uint64_t fileBytes = 0;
  std::unique_ptr<Screen> shown_;
};

TEST_F(Sizes, DetailLinesBelowTheCounts) {
  open(sized(300), 120, 30);
  ASSERT_EQ(cursor(), "big");
  const vorp::SubtreeSize big = measured({"big"});
  EXPECT_EQ(trimmed(3).substr(60), "| Buckets: 1");
  EXPECT_EQ(trimmed(4).substr(60), "| Pairs: 300");
  EXPECT_EQ(trimmed(5).substr(60), "| Size on disk: " + base::humanBytes(big.bytes));
  EXPECT_EQ(trimmed(6).substr(60), "| Share of file: " + base::percentOf(big.bytes, fileBytes));
  EXPECT_EQ(trimmed(7).substr(60), "| Pairs at every depth: 380");
  EXPECT_EQ(trimmed(8).substr(60), "| Buckets at every depth: 1");
  ch('j');  // "inner" is closed: the next row is "empty", inline and empty
  EXPECT_EQ(cursor(), "empty");
  EXPECT_EQ(trimmed(5).substr(60), "| Size on disk: 0 B");
  EXPECT_EQ(trimmed(6).substr(60), "| Share of file: 0.0%");
  EXPECT_EQ(trimmed(7).substr(60), "| Pairs at every depth: 0");
}

TEST_F(Sizes, DetailLinesOfABigBucketFollowASliceAtATime) {
  open(sized(40000), 120, 30);
  screen_->setDetailsBudget(std::chrono::seconds(60));
  screen_->setSizesDrawBudget(std::chrono::microseconds(0));
  key(term::keyCtrlR);  // a fresh state of the file: nothing measured yet, one slice a draw
  EXPECT_EQ(trimmed(4).substr(60), "| Pairs: 40000");
  EXPECT_EQ(trimmed(5).substr(60, 35), "| Size on disk: counting... (1.0 Mi");
  EXPECT_EQ(trimmed(6).substr(60), "| Share of file: counting...");
  ASSERT_TRUE(screen_->hasPendingWork());
  ch('j');  // keys keep working meanwhile
  EXPECT_EQ(cursor(), "empty");
  EXPECT_EQ(trimmed(5).substr(60), "| Size on disk: 0 B");
  ch('k');
  int slices = 0;
  for (; screen_->hasPendingWork(); slices++) {
    screen_->doPendingWork();
    redraw();
  }
  EXPECT_GE(slices, 1);
  const vorp::SubtreeSize big = measured({"big"});
  EXPECT_EQ(trimmed(5).substr(60), "| Size on disk: " + base::humanBytes(big.bytes));
  EXPECT_EQ(trimmed(7).substr(60), "| Pairs at every depth: 40,080");
  // Kept until the file changes: the next draw has them at once.
  ch('j');
  ch('k');
  EXPECT_FALSE(screen_->hasPendingWork());
}

TEST_F(Sizes, ScreenListsByShareDescendsAndGoesUp) {
  open(sized(300), 120, 30);
  ASSERT_EQ(ch('s'), ScreenIndex::opened);
  settleSizes();
  const vorp::SubtreeSize big = measured({"big"}), mid = measured({"mid"}),
                          tiny = measured({"tiny"}), empty = measured({"empty"}),
                          top = measured({});
  vorp::SubtreeSize own = top;  // the top level's own tree: what the buckets leave
  own.bytes -= big.bytes + mid.bytes + tiny.bytes + empty.bytes;
  own.pairs = 0;
  EXPECT_EQ(trimmed(0), "Sizes: top level  " + base::humanBytes(top.bytes) + "  (by size)");
  EXPECT_EQ(trimmed(2), listRow(big, top.bytes, "big"));
  EXPECT_EQ(trimmed(3), listRow(mid, top.bytes, "mid"));
  EXPECT_EQ(trimmed(4), listRow(tiny, top.bytes, "tiny"));  // 0 B, but one pair more
  EXPECT_EQ(trimmed(5), listRow(empty, top.bytes, "empty"));
  EXPECT_EQ(trimmed(6), listRow(own, top.bytes, sizesOwnRow));
  EXPECT_EQ(trimmed(29), "Enter: open  h: up  n: by name  s: by size  q: back");
  EXPECT_EQ(sizes().selected(), "big");  // the browser's cursor was on it

  onSizes(term::charEvent('n'));
  EXPECT_EQ(trimmed(0).substr(trimmed(0).size() - 9), "(by name)");
  EXPECT_EQ(trimmed(3), listRow(empty, top.bytes, "empty"));
  EXPECT_EQ(sizes().selected(), "big");  // the cursor stays on its bucket
  onSizes(term::charEvent('s'));
  onSizes(term::keyEvent(term::keyArrowDown));
  EXPECT_EQ(sizes().selected(), "mid");
  onSizes(term::charEvent('G'));
  EXPECT_EQ(sizes().selected(), std::nullopt);  // the own row
  onSizes(term::charEvent('g'));
  onSizes(term::keyEvent(term::keyEnter));
  EXPECT_EQ(sizes().location(), Path{"big"});
  settleSizes();
  const vorp::SubtreeSize inner = measured({"big", "inner"});
  vorp::SubtreeSize bigOwn = big;
  bigOwn.bytes -= inner.bytes;
  bigOwn.pairs -= inner.pairs;
  EXPECT_EQ(trimmed(2), listRow(inner, big.bytes, "inner"));
  EXPECT_EQ(trimmed(3), listRow(bigOwn, big.bytes, sizesOwnRow));
  onSizes(term::charEvent('h'));
  EXPECT_EQ(sizes().location(), Path{});
  EXPECT_EQ(sizes().selected(), "big");  // back on the bucket it came from
  onSizes(term::charEvent('h'));         // nothing above the top level
  EXPECT_EQ(sizes().location(), Path{});

  // Into big, onto inner, and back to the browser: its cursor is on big/inner, opened.
  onSizes(term::charEvent('l'));
  ASSERT_EQ(onSizes(term::charEvent('q')), ScreenIndex::browser);
  redraw();
  EXPECT_EQ(cursor(), "big/inner");
  EXPECT_EQ(rowPaths(screen_->tree()).substr(0, 9), "big big/i");
}

TEST_F(Sizes, EscStopsTheWorkThenLeaves) {
  open(sized(40000), 120, 30);
  screen_->setDetailsBudget(std::chrono::seconds(60));
  screen_->setSizesDrawBudget(std::chrono::microseconds(0));
  key(term::keyCtrlR);  // nothing measured yet
  ch('j');
  ASSERT_EQ(cursor(), "empty");
  ASSERT_EQ(ch('s'), ScreenIndex::opened);
  EXPECT_EQ(sizes().selected(), "empty");
  ASSERT_TRUE(sizes().hasPendingWork());
  layoutAndDrawScreen(*term_, sizes(), style_);
  EXPECT_EQ(trimmed(29).substr(0, 21), "Working out sizes... ");
  EXPECT_EQ(onSizes(term::keyEvent(term::keyEsc)), ScreenIndex::opened);
  EXPECT_TRUE(sizes().stopped());
  EXPECT_FALSE(sizes().hasPendingWork());
  EXPECT_EQ(trimmed(29).substr(0, 19), "Stopped: sizes of 0");
  EXPECT_EQ(trimmed(2).substr(0, 11), "         ? ");  // not measured
  EXPECT_EQ(onSizes(term::keyEvent(term::keyEsc)), ScreenIndex::browser);
  redraw();
  EXPECT_EQ(cursor(), "empty");
  // Opened again, the work goes on from where it was.
  ASSERT_EQ(ch('s'), ScreenIndex::opened);
  EXPECT_FALSE(sizes().stopped());
  settleSizes();
  EXPECT_EQ(trimmed(2), listRow(measured({"big"}), measured({}).bytes, "big"));
}

// Entering a level not yet measured: while the sizes arrive (here one bucket at a time) and
// the rows sort again under the cursor, it stays on the first row, or on the row chosen by
// a key, and the view follows it.
struct ArrivingCase {
  const char* what;
  std::vector<term::Event> keys;  // pressed once inside, before the sizes
  bool firstRow;                  // the cursor stays on the first row, else on the chosen child
  const char* first;              // the first row's bucket once every size is known
};

class SizesArriving : public Sizes, public ::testing::WithParamInterface<ArrivingCase> {};

TEST_P(SizesArriving, TheCursorStaysOnItsRowAndInView) {
  // "outer" holds c00 to c11, each larger than the one before: by size, the other way round.
  TreeShape t;
  for (int c = 0; c < 12; c++)
    for (int i = 0; i < 20 * (c + 1); i++)
      t.buckets["outer"]
          .buckets["c" + std::string(c < 10 ? "0" : "") + std::to_string(c)]
          .pairs["k" + std::to_string(1000 + i)] = std::string(100, 'v');
  open(t, 80, 10);  // seven list rows
  ASSERT_EQ(ch('s'), ScreenIndex::opened);
  settleSizes();
  ASSERT_EQ(sizes().selected(), "outer");
  onSizes(term::keyEvent(term::keyEnter));
  ASSERT_EQ(sizes().location(), Path{"outer"});
  ASSERT_FALSE(session_->sizes().listing({"outer"})->done);
  for (const term::Event& e : GetParam().keys) onSizes(e);
  const std::optional<std::string> chosen = sizes().selected();
  // The cursor's row: on screen, in the cursor's colours, naming the child expected.
  const auto check = [&] {
    int cursorRows = 0;
    for (int y = 2; y < 9; y++) {
      if (term_->cell(0, y).bg != style_.cursorBg) continue;
      cursorRows++;
      const std::string text = trimmed(y);
      if (GetParam().firstRow) {
        EXPECT_EQ(y, 2);
        EXPECT_EQ(text, sizes().rowText(0, 80));
      } else {
        const std::string name = chosen.value_or(sizesOwnRow);
        EXPECT_EQ(text.substr(text.size() - name.size()), name);
        EXPECT_EQ(sizes().selected(), chosen);
      }
    }
    EXPECT_EQ(cursorRows, 1);
  };
  check();
  for (int step = 0; !session_->sizes().listing({"outer"})->done; step++) {
    SCOPED_TRACE(step);
    session_->sizes().measureListing({"outer"}, std::chrono::steady_clock::now());
    layoutAndDrawScreen(*term_, sizes(), style_);
    check();
  }
  const std::string first = sizes().rowText(0, 80);
  EXPECT_EQ(first.substr(first.size() - 3), GetParam().first);
  if (GetParam().firstRow) {
    EXPECT_EQ(sizes().selected(), GetParam().first);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SizesArriving,
    ::testing::Values(
        ArrivingCase{"no key", {}, true, "c11"},
        ArrivingCase{"three rows down",
                     {term::charEvent('j'), term::charEvent('j'), term::charEvent('j')},
                     false,
                     "c11"},
        ArrivingCase{
            "down and back up", {term::charEvent('j'), term::charEvent('k')}, false, "c11"},
        ArrivingCase{"the own row", {term::charEvent('G')}, false, "c11"},
        ArrivingCase{"by name", {term::charEvent('n')}, true, "c00"}),
    CaseNames());

// The top level's free pages: a row below the list, always in view, what the engine's
// stats count; none inside a bucket. Pages freed by a delete show once the file has changed.
TEST_F(Sizes, FreePagesHaveARowAtTheTopLevel) {
  open(sized(3000), 120, 30);
  vorp::TxStats st;
  auto freeRow = [&] {
    EXPECT_FALSE(handle_->View([&](vorp::Tx& tx) {
      st = tx.Stats();
      return vorp::Error();
    }));
    return std::string(10 - base::humanBytes(st.freePages * st.pageSize).size(), ' ') +
           base::humanBytes(st.freePages * st.pageSize) +
           std::string(1 + 6 + 1 + 22 + 1 + 14, ' ') + "  (" + groupedCount(st.freePages) +
           " free pages; vorp compact gives them back)";
  };
  ASSERT_EQ(ch('s'), ScreenIndex::opened);
  settleSizes();
  EXPECT_EQ(trimmed(28), freeRow());
  EXPECT_EQ(trimmed(7), "");  // the list ends with the own row on 6
  onSizes(term::keyEvent(term::keyEnter));
  settleSizes();
  EXPECT_EQ(sizes().freeRowText(120), "");
  EXPECT_EQ(trimmed(28), "");
  onSizes(term::charEvent('q'));
  const uint64_t bigPages = measured({"big"}).pages(), before = st.freePages;
  ASSERT_FALSE(session_->deleteKey({"big"}));
  redraw();
  ASSERT_EQ(ch('s'), ScreenIndex::opened);
  settleSizes();
  const std::string after = freeRow();
  EXPECT_EQ(trimmed(28), after);
  EXPECT_GE(st.freePages, before + bigPages);  // big's pages are free now
}

// On a short screen the free row stays above the message row while the list scrolls.
TEST_F(Sizes, FreeRowStaysInViewOnAShortScreen) {
  open(sized(300), 120, 6);
  ASSERT_EQ(ch('s'), ScreenIndex::opened);
  settleSizes();
  const std::string free = trimmed(4);
  EXPECT_NE(free.find(" free pages; vorp compact gives them back)"), std::string::npos) << free;
  EXPECT_EQ(trimmed(2).substr(trimmed(2).size() - 3), "big");
  onSizes(term::charEvent('G'));
  EXPECT_EQ(sizes().selected(), std::nullopt);
  EXPECT_EQ(trimmed(3).substr(trimmed(3).size() - std::string(sizesOwnRow).size()), sizesOwnRow);
  EXPECT_EQ(trimmed(4), free);
  EXPECT_EQ(trimmed(5), "Enter: open  h: up  n: by name  s: by size  q: back");
  onSizes(term::keyEvent(term::keyPgup));  // a page: the list's two rows
  EXPECT_EQ(trimmed(4), free);
  EXPECT_EQ(sizes().selected(), "tiny");
}

TEST_F(Sizes, AChangeToTheFileMeasuresAgain) {
  open(sized(10), 120, 30);
  ASSERT_EQ(ch('s'), ScreenIndex::opened);
  settleSizes();
  const std::string before = trimmed(2);
  onSizes(term::charEvent('q'));
  Bucket huge;
  huge.setName("huge");
  for (int i = 0; i < 2000; i++)
    huge.addPair("z" + std::to_string(10000 + i), std::string(100, 'z'));
  ASSERT_FALSE(session_->addBucketCopy({}, huge));
  redraw();
  ASSERT_EQ(ch('s'), ScreenIndex::opened);
  settleSizes();
  EXPECT_NE(trimmed(2), before);
  EXPECT_EQ(trimmed(2).substr(trimmed(2).size() - 4), "huge");
}

}  // namespace
}  // namespace browser_test
