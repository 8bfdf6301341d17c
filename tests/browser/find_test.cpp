// Finding from the browser: the "Find:" and "Go to:" dialogs, 'n' and 'N', what a match
// opens and where the cursor goes, the messages, and a long search's progress and Esc.
#include "base/utf8.h"
#include "tests/browser/fixture.h"
#include "widgets/util.h"

namespace browser_test {
namespace {

class Find : public BrowserTest {
 protected:
  // Types UTF-8 text code point by code point (the space as the space bar), then Enter.
  void typeText(const std::string& text) {
    for (size_t pos = 0; pos < text.size();) {
      const char32_t c = base::decodeUtf8(text, pos);
      c == U' ' ? key(term::keySpace) : ch(c);
    }
    key(term::keyEnter);
  }
  void find(const std::string& text) {
    ch('/');
    key(term::keyCtrlU);
    typeText(text);
  }
  std::string shown() const { return rowPaths(screen_->tree()); }
  std::string message() const { return screen_->message(); }
};

struct SizeCase {
  const char* what;
  int w, h;
};

const SizeCase kSizes[] = {{"at 100 by 40", 100, 40}, {"at 80 by 24", 80, 24}};

class FindDialog : public Find, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FindDialog, LooksLikeTheEditDialogsAndEscChangesNothing) {
  const auto [what, w, h] = GetParam();
  open(sample(), w, h);
  toggle({"a"});
  screen_->setCursor({"a", "k1"});
  ch('e');
  const widgets::InputModal& e = *screen_->inputDialog();
  const std::vector<int> geometry{e.x, e.y, e.width, e.height, e.fg, e.bg};
  key(term::keyEsc);
  for (char32_t c : {U'/', U':'}) {
    ch(c);
    ASSERT_TRUE(screen_->inputDialog());
    const widgets::InputModal& m = *screen_->inputDialog();
    EXPECT_EQ(std::vector<int>({m.x, m.y, m.width, m.height, m.fg, m.bg}), geometry);
    EXPECT_EQ(m.title, widgets::AlignText(c == U'/' ? "Find:" : "Go to:", m.width,
                                          widgets::TextAlignment::center));
    typeLine("v");  // typed, then
    if (c == U'/') {
      ch('/');
      EXPECT_EQ(screen_->inputDialog()->GetValue(), "v");  // the last search text comes back
      ch('2');
      key(term::keyEsc);
      EXPECT_EQ(screen_->searchText(), "v");
    }
  }
  // An empty text, and Esc, change nothing.
  screen_->setCursor({"a", "k1"});
  const std::string before = shown();
  ch('/');
  key(term::keyCtrlU);
  key(term::keyEnter);
  ch('/');
  ch('x');
  key(term::keyEsc);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(screen_->searchText(), "v");
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(cursor(), "a/k1");
}

INSTANTIATE_TEST_SUITE_P(Find, FindDialog, ::testing::ValuesIn(kSizes), CaseNames());

TEST_F(Find, AMatchInClosedBucketsOpensTheWayToIt) {
  open(sample());
  screen_->setCursor({"a"});
  find("X");  // with an upper-case letter the case counts: the key is "x"
  EXPECT_EQ(message(), "Not found: X");
  EXPECT_EQ(shown(), "a c");
  EXPECT_EQ(cursor(), "a");
  find("x");
  EXPECT_EQ(cursor(), "a/b/x");
  EXPECT_EQ(shown(), "a a/b a/b/x a/k1 a/k2 c");
  EXPECT_EQ(message(), "Found in key");
  EXPECT_EQ(trimmed(2), "  - a");
  EXPECT_EQ(trimmed(3), "    - b");
  EXPECT_EQ(trimmed(4), "      x: 1");
  // The open state is an ordinary one: it survives a reload, and 'h' closes it.
  key(term::keyCtrlR);
  EXPECT_EQ(shown(), "a a/b a/b/x a/k1 a/k2 c");
  ch('h');
  EXPECT_EQ(cursor(), "a/b");
  EXPECT_EQ(shown(), "a a/b a/k1 a/k2 c");
}

TEST_F(Find, NextAndPreviousGoRoundTheFileWithTheirMessages) {
  TreeShape t = sample();
  t.buckets["c"].pairs = {{"v", "value"}};
  open(t);
  screen_->setCursor({"a"});
  ch('n');  // no text yet: the dialog
  ASSERT_EQ(screen_->mode(), BrowserMode::find);
  typeLine("v");
  EXPECT_EQ(cursor(), "a/k1");
  EXPECT_EQ(message(), "Found in value");
  ch('n');
  EXPECT_EQ(cursor(), "a/k2");
  ch('n');
  EXPECT_EQ(cursor(), "c/v");
  EXPECT_EQ(message(), "Found in key");
  ch('n');
  EXPECT_EQ(cursor(), "a/k1");
  EXPECT_EQ(message(), "Search wrapped");
  ch('N');
  EXPECT_EQ(cursor(), "c/v");
  EXPECT_EQ(message(), "Search wrapped");
  ch('N');
  EXPECT_EQ(cursor(), "a/k2");
  EXPECT_EQ(message(), "Found in value");
  screen_->setCursor({"a"});
  find("b");
  EXPECT_EQ(cursor(), "a/b");
  EXPECT_EQ(message(), "Found in bucket name");
  // Not found: cursor and open state as they were.
  const std::string before = shown();
  find("nowhere");
  EXPECT_EQ(message(), "Not found: nowhere");
  ch('N');
  EXPECT_EQ(message(), "Not found: nowhere");
  EXPECT_EQ(cursor(), "a/b");
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(trimmed(23), "Not found: nowhere");
}

TEST_F(Find, TextTypedAsUtf8FindsTheSameBytesInDataThatIsNot) {
  TreeShape t;
  t.buckets["raw"].pairs = {{"bytes", "\xff\xfe\xc3\xa9\x80"}, {"latin1", "caf\xe9"}};
  t.buckets["\xc3\xa9t\xc3\xa9"] = {};
  open(t);
  screen_->setCursor({"raw"});
  find("é");
  EXPECT_EQ(cursor(), "raw/bytes");
  EXPECT_EQ(message(), "Found in value");
  ch('n');
  EXPECT_EQ(cursor(), "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(message(), "Found in bucket name");
  find("café");  // the Latin-1 byte is not the UTF-8 one
  EXPECT_EQ(message(), "Not found: café");
}

TEST_F(Find, APastedTextIsSearchedLineBreaksAndAll) {
  TreeShape t;
  t.buckets["notes"].pairs = {{"one", "first line"}, {"two", "last line\nfirst line"}};
  open(t);
  for (BrowserMode m : {BrowserMode::find, BrowserMode::goTo}) {
    screen_->setCursor({"notes"});
    ch(m == BrowserMode::find ? '/' : ':');
    paste(m == BrowserMode::find ? "line\nfirst" : "tw");
    EXPECT_EQ(screen_->mode(), m);
    key(term::keyEnter);
    EXPECT_EQ(cursor(), "notes/two");
  }
  EXPECT_EQ(screen_->searchText(), "line\nfirst");
}

TEST_F(Find, TheCursorRowIsScrolledIntoViewByTheUsualRule) {
  TreeShape t;
  for (int i = 0; i < 100; ++i) t.buckets["big"].pairs[std::to_string(1000 + i)] = "v";
  t.buckets["big"].pairs["1070"] = "the one";
  open(t);
  find("one");
  EXPECT_EQ(cursor(), "big/1070");
  // Row 71 of the list; the cursor sits at most two thirds down the 22-row pane.
  EXPECT_EQ(screen_->scroll().offset, 71 - (22 * 2) / 3);
  EXPECT_EQ(trimmed(2 + (22 * 2) / 3), "    1070: the one");
}

TEST_F(Find, ALongSearchShowsProgressAndStopsOnEsc) {
  TreeShape t;
  for (int i = 0; i < 20000; ++i) t.buckets["big"].pairs[std::to_string(100000 + i)] = "v";
  t.buckets["z"].pairs["found"] = "here";
  open(t);
  jobs_.setProgressInterval(std::chrono::nanoseconds(0));  // every progress call counts as late
  find("found");
  EXPECT_EQ(cursor(), "z/found");
  bool progress = false;
  for (const auto& grid : term_->flushes())
    progress = progress || grid.back().rfind("Searching... 4,096 entries read (Esc stops)", 0) == 0;
  EXPECT_TRUE(progress);

  screen_->setCursor({"big"});
  const std::string before = shown();
  term_->pushKey(term::keyEsc);  // typed while the search runs
  ch('n');
  EXPECT_EQ(message(), "Search stopped");
  EXPECT_EQ(cursor(), "big");
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(term_->pendingEvents(), 0u);
}

// An Esc typed at any moment of a search stops it and is the search's (no key is left for
// the browser): before the first progress draw, between two draws, after the last stop
// check (a search too short to make one), or as the search ends (still in the escape delay
// at its last look at the input). The cursor stays, whatever the search found.
struct StopCase {
  const char* what;                   // the moment
  int entries;                        // in the bucket read before the match
  std::chrono::nanoseconds interval;  // between progress draws
  std::vector<term::Event> typed;     // each arrives once the screen was drawn again
  bool drawn;                         // progress was drawn before the stop
  bool late = false;                  // typed arrives while the search's last step runs
};

const term::Event esc = term::keyEvent(term::keyEsc);

const StopCase kStops[] = {
    {"before the first draw", 20000, std::chrono::hours(1), {esc}, false},
    {"between draws", 20000, std::chrono::nanoseconds(0), {term::charEvent('x'), esc}, true},
    {"after the last check", 10, std::chrono::hours(1), {esc}, false},
    {"as it ends", 10, std::chrono::hours(1), {esc}, false, true},
};

class EscStopsASearch : public Find, public ::testing::WithParamInterface<StopCase> {};

TEST_P(EscStopsASearch, AtAnyMomentAndIsTheSearchs) {
  const StopCase& c = GetParam();
  TreeShape t;
  for (int i = 0; i < c.entries; ++i) t.buckets["big"].pairs[std::to_string(100000 + i)] = "v";
  t.buckets["z"].pairs["found"] = "here";
  open(t);
  screen_->setCursor({"big"});
  jobs_.setProgressInterval(c.interval);
  const std::string before = shown();
  for (const term::Event& e : c.typed) c.late ? term_->pushDuringWork(e) : term_->push(e);
  const size_t flushed = term_->flushes().size();
  find("found");
  EXPECT_EQ(message(), "Search stopped");
  EXPECT_EQ(cursor(), "big");
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(term_->pendingEvents(), 0u);
  bool drawn = false;
  for (size_t i = flushed; i < term_->flushes().size(); ++i)
    drawn = drawn || term_->flushes()[i].back().rfind("Searching... ", 0) == 0;
  EXPECT_EQ(drawn, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Find, EscStopsASearch, ::testing::ValuesIn(kStops), CaseNames());

struct GoToCase {
  const char* what;
  Path at;
  const char* text;
  const char* cursor;
  const char* message;
};

const GoToCase kGoTos[] = {
    {"a prefix seeks the first key at or after it", {"a"}, "k", "a/k1", helpMessage},
    {"a text between keys seeks the next", {"a"}, "k15", "a/k2", helpMessage},
    {"an empty text seeks the first key", {"a"}, "", "a/b", helpMessage},
    {"a text after every key is not found", {"a"}, "zz", "a", "Not found: zz"},
    {"on a pair it seeks in the pair's bucket", {"a", "k2"}, "b", "a/b", helpMessage},
    {"a path is followed from the top", {"c"}, "a → b → x", "a/b/x", helpMessage},
    {"a path to nothing is not found", {"c"}, "a → b → y", "c", "Not found: a → b → y"},
    {"a path typed with slashes", {"c"}, "a/b/x", "a/b/x", helpMessage},
    {"a path typed with a dash and a bracket", {"c"}, "a -> b -> x", "a/b/x", helpMessage},
    {"a path typed with arrows and no spaces", {"c"}, "a→b→x", "a/b/x", helpMessage},
    {"a path of buckets that are not there says so", {"c"}, "a/z/x", "c", "No path: a/z/x"},
    {"a path through a pair says so", {"a", "k1"}, "a/k1/x", "a/k1", "No path: a/k1/x"},
    {"in an empty bucket nothing is found", {"c"}, "x", "c", "Not found: x"},
};

class GoTo : public Find, public ::testing::WithParamInterface<GoToCase> {};

TEST_P(GoTo, SeeksInTheCursorsBucketOrFollowsAPath) {
  const GoToCase& c = GetParam();
  open(sample());
  if (c.at.size() > 1) toggle({"a"});
  screen_->setCursor(c.at);
  screen_->clearMessage();
  ch(':');
  ASSERT_EQ(screen_->mode(), BrowserMode::goTo);
  typeText(c.text);
  EXPECT_EQ(cursor(), c.cursor);
  EXPECT_EQ(message(), c.message);
  if (c.message == std::string(helpMessage)) {
    // Every bucket on the way is open now.
    for (size_t i = 1; i < screen_->cursor().size(); ++i)
      EXPECT_TRUE(
          screen_->tree()
              .getBucketFromPath(Path(screen_->cursor().begin(), screen_->cursor().begin() + i))
              .item->expanded());
  }
}

INSTANTIATE_TEST_SUITE_P(Find, GoTo, ::testing::ValuesIn(kGoTos), CaseNames());

// Names holding "/": the split that names existing buckets wins, and a key of the cursor's
// bucket is found by its whole name.
TEST_F(Find, GoToANameHoldingTheSeparator) {
  TreeShape t;
  t.buckets["urls"].pairs["http://x"] = "1";
  t.buckets["urls"].buckets["dir/sub"].pairs["k"] = "v";
  t.buckets["z"] = {};
  open(t);
  screen_->setCursor({"z"});
  ch(':');
  typeText("urls/dir/sub/k");
  EXPECT_EQ(screen_->cursor(), (Path{"urls", "dir/sub", "k"}));
  EXPECT_EQ(message(), helpMessage);
  EXPECT_EQ(term_->cell(4, 4).bg, style_.cursorBg);  // urls, dir/sub, then k
  ch('h');
  ch('h');
  EXPECT_EQ(screen_->cursor(), (Path{"urls"}));
  ch(':');
  typeText("http://x");
  EXPECT_EQ(screen_->cursor(), (Path{"urls", "http://x"}));
  EXPECT_EQ(message(), helpMessage);
}

}  // namespace
}  // namespace browser_test
