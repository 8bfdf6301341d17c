// Routing by mode, the browse key table, the screen without a model, messages, reload.
#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

using term::charEvent;
using term::Event;
using term::keyEvent;

// Entries of a closed bucket are left out, so the text shows the open state as well: "a c" with a
// closed, "a a/b a/k1 a/k2 c" with a open.
std::string rows(const Tree& db) {
  std::string out;
  for (const Path& p : db.buildVisiblePathSlice()) out += (out.empty() ? "" : " ") + joinPath(p, "/");
  return out;
}

using BrowseKeys = BrowserTest;

struct MoveCase {
  const char* what;
  std::vector<Event> keys;
  std::string cursor;
  std::string rows;
};

// Googletest finds this by the argument's namespace and prints it as the parameter. The suite
// below is instantiated without CaseNames, so its tests are numbered and this text tells which
// case failed.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

const Event enter = keyEvent(term::keyEnter), down = keyEvent(term::keyArrowDown), up = keyEvent(term::keyArrowUp),
            left = keyEvent(term::keyArrowLeft), right = keyEvent(term::keyArrowRight);

// Each case starts on a with both top buckets closed. 'h' closes an open bucket and stays on it;
// on a pair or a closed inner bucket it closes the parent and moves there. So Enter, 'G', up, 'h'
// opens a, goes to c, then to a/k2, and ends on a with the rows "a c".
const MoveCase kMoves[] = {
    {"first draw puts the cursor on the first row", {}, "a", "a c"},
    {"j and arrow down", {charEvent('j')}, "c", "a c"},
    {"down stops at the last row", {down, down, down}, "c", "a c"},
    {"k and arrow up", {charEvent('j'), charEvent('k')}, "a", "a c"},
    {"up stops at the first row", {charEvent('j'), up, up}, "a", "a c"},
    {"Enter opens a bucket", {enter}, "a", "a a/b a/k1 a/k2 c"},
    {"Enter again closes it", {enter, enter}, "a", "a c"},
    {"l and arrow right open", {charEvent('l'), down, right}, "a/b", "a a/b a/b/x a/k1 a/k2 c"},
    {"G goes to the last row of an open last bucket", {charEvent('G')}, "c", "a c"},
    {"G then g", {enter, charEvent('G'), charEvent('g')}, "a", "a a/b a/k1 a/k2 c"},
    {"h on a pair closes its bucket and goes up", {enter, charEvent('G'), up, charEvent('h')}, "a", "a c"},
    {"h on an open bucket closes it in place", {enter, down, enter, left}, "a/b", "a a/b a/k1 a/k2 c"},
    {"h on a closed inner bucket goes to the parent", {enter, down, charEvent('h')}, "a", "a c"},
    {"h on a closed top bucket does nothing", {charEvent('h')}, "a", "a c"},
    {"J and K do nothing", {charEvent('J'), charEvent('K')}, "a", "a c"},
    {"unknown keys do nothing", {charEvent('z'), keyEvent(term::keyHome), keyEvent(term::keyF(3))}, "a", "a c"},
};

class BrowseMoves : public BrowserTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(BrowseMoves, KeyTableMovesOpensAndCloses) {
  const MoveCase& c = GetParam();
  open(sample());
  for (const Event& e : c.keys) EXPECT_EQ(press(e), ScreenIndex::browser);
  EXPECT_EQ(cursor(), c.cursor);
  EXPECT_EQ(rows(screen_->tree()), c.rows);
  // Drawing alone leaves the mode unset; the first key sets browse, even one that the table does
  // not know.
  EXPECT_EQ(screen_->mode(), c.keys.empty() ? BrowserMode::unset : BrowserMode::browse);
}

INSTANTIATE_TEST_SUITE_P(Keys, BrowseMoves, ::testing::ValuesIn(kMoves));

TEST_F(BrowseKeys, ScreenIndexesAndMessages) {
  open(sample());
  EXPECT_EQ(screen_->mode(), BrowserMode::unset);  // until the first key
  EXPECT_EQ(ch('?'), ScreenIndex::about);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  // These keys only return an index and the screen itself lives on, so the same one can go on
  // taking keys below.
  EXPECT_EQ(ch('q'), ScreenIndex::exit);
  EXPECT_EQ(key(term::keyEsc), ScreenIndex::exit);
  EXPECT_EQ(key(term::keyCtrlC), ScreenIndex::exit);

  ch('e');  // on a bucket
  EXPECT_EQ(screen_->message(), "Cannot edit a bucket, did you mean to (r)ename?");
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  // A path that no row has is neither bucket nor pair, which leads 'l' to the fallback message.
  screen_->setCursor({"nowhere"});
  ch('l');
  EXPECT_EQ(screen_->message(), "Not sure what to do here...");
  EXPECT_EQ(trimmed(23), "Not sure what to do here...");
}

struct ValueKey {
  const char* what;
  Event key;
};

const ValueKey kValueKeys[] = {{"Enter", enter}, {"e", charEvent('e')}, {"l", charEvent('l')}};

class ValueKeys : public BrowserTest, public ::testing::WithParamInterface<ValueKey> {};

TEST_P(ValueKeys, OnAPairOpenTheValueDialog) {
  open(sample());
  key(term::keyEnter);
  // From the last row, c, one step up is a/k2, so the dialog has to come up holding that pair's
  // value, "v2".
  ch('G');
  key(term::keyArrowUp);
  press(GetParam().key);
  EXPECT_EQ(screen_->mode(), BrowserMode::changeVal);
  ASSERT_TRUE(screen_->inputDialog());
  EXPECT_EQ(screen_->inputDialog()->GetValue(), "v2");
}

INSTANTIATE_TEST_SUITE_P(Keys, ValueKeys, ::testing::ValuesIn(kValueKeys), CaseNames());

TEST_F(BrowseKeys, WithoutAModelOnlyHelpAndLeavingWork) {
  term_ = std::make_unique<term::MemoryTerminal>(80, 24);
  // Built by hand because show would make a session. With a null session the keys that move, edit
  // or reload must do nothing but return the browser's index.
  screen_ = std::make_unique<BrowserScreen>(*term_, nullptr, "bad.db");
  redraw();
  for (char32_t c : {U'j', U'k', U'g', U'G', U'e', U'r', U'p', U'P', U'b', U'B', U'D', U'x', U'X', U'h', U'l'})
    EXPECT_EQ(ch(c), ScreenIndex::browser);
  for (term::Key k : {term::keyEnter, term::keyCtrlR, term::keyCtrlF, term::keyCtrlB, term::keyArrowDown,
                      term::keyArrowLeft})
    EXPECT_EQ(key(k), ScreenIndex::browser);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  // Still there after all those keys: none of them replaced it with a message of its own.
  EXPECT_EQ(trimmed(23), invalidDbMessage);
  EXPECT_EQ(ch('?'), ScreenIndex::about);
  EXPECT_EQ(ch('q'), ScreenIndex::exit);
  EXPECT_EQ(key(term::keyEsc), ScreenIndex::exit);
  EXPECT_EQ(key(term::keyCtrlC), ScreenIndex::exit);
}

TEST_F(BrowseKeys, MessageGoesAtTheFirstRedrawAfterTwoSecondsThenHelpStands) {
  open(sample());
  auto now = std::chrono::steady_clock::now();
  // The lambda holds now by reference, so adding to now moves the screen's clock without any
  // waiting.
  screen_->setClock([&] { return now; });
  EXPECT_EQ(trimmed(23), helpMessage);
  EXPECT_FALSE(screen_->messageExpires());
  ch('e');
  EXPECT_EQ(trimmed(23), "Cannot edit a bucket, did you mean to (r)ename?");
  now += std::chrono::milliseconds(1500);
  redraw();
  EXPECT_EQ(trimmed(23), "Cannot edit a bucket, did you mean to (r)ename?");
  // 1500 ms plus 600 ms makes 2100 ms, just past the two seconds; the redraw before, at 1500 ms,
  // still had to show the message.
  now += std::chrono::milliseconds(600);
  redraw();  // expired: cleared while drawing, so this redraw shows no message
  EXPECT_EQ(trimmed(23), "");
  redraw();
  EXPECT_EQ(trimmed(23), helpMessage);
  now += std::chrono::hours(1);
  redraw();
  EXPECT_EQ(trimmed(23), helpMessage);  // never expires

  // A timeout of zero means no expiry, so the text outlasts the hour added next and goes only when
  // cleared.
  screen_->setMessageWithTimeout("stays", std::chrono::nanoseconds(0));
  now += std::chrono::hours(1);
  redraw();
  EXPECT_EQ(trimmed(23), "stays");
  screen_->clearMessage();
  EXPECT_EQ(screen_->message(), "");
  EXPECT_FALSE(screen_->messageExpires());
}

TEST_F(BrowseKeys, CtrlRReloadsKeepingOpenBucketsAndTheCursor) {
  open(sample());
  key(term::keyEnter);
  ch('j');
  key(term::keyEnter);  // a and a/b open, cursor on a/b
  // Writes through the handle and past the session, so the screen learns of y and n only by
  // reloading. The update returns an error that is true on failure, hence ASSERT_FALSE.
  ASSERT_FALSE(handle_->Update([](vorp::Tx& tx) {
    vorp::Bucket* b = tx.Bucket(vorp::Bytes::of("a"))->Nested(vorp::Bytes::of("b"));
    if (vorp::Error e = b->Put(vorp::Bytes::of("y"), vorp::Bytes::of("2"))) return e;
    return tx.Bucket(vorp::Bytes::of("a"))->CreateBucket(vorp::Bytes::of("n")).second;
  }));
  EXPECT_EQ(rows(screen_->tree()), "a a/b a/b/x a/k1 a/k2 c");  // the model is a copy
  key(term::keyCtrlR);
  // Open state carries over: y shows at once because a/b was open, while the new bucket n comes up
  // closed.
  EXPECT_EQ(rows(screen_->tree()), "a a/b a/b/x a/b/y a/n a/k1 a/k2 c");
  // The very same object, not an equal one: after a reload the screen must not go on showing the
  // tree from before.
  EXPECT_EQ(&screen_->tree(), session_->tree().get());
  EXPECT_EQ(cursor(), "a/b");
}

TEST_F(BrowseKeys, ReloadLeavesAVanishedCursorAsItIs) {
  open(sample());
  // Puts the cursor on c, which the update then deletes. 'g' still works at the end because it
  // goes to the first row wherever the cursor was.
  ch('j');
  ASSERT_FALSE(handle_->Update([](vorp::Tx& tx) { return tx.DeleteBucket(vorp::Bytes::of("c")); }));
  key(term::keyCtrlR);
  EXPECT_EQ(cursor(), "c");
  ch('j');
  EXPECT_EQ(cursor(), "c");  // no row after a row that is gone
  ch('g');
  EXPECT_EQ(cursor(), "a");
}

// Paths are equal when their joined texts are, whatever their depth: {"a", "b"} and {"a → b"} both
// join to "a → b", and {} and {""} both to an empty text. {"a", ""} differs from {"a"} because the
// separator is still added before the empty name.
TEST(ComparePaths, JoinedTextsDecide) {
  struct Case {
    Path a, b;
    bool equal;
  } cases[] = {
      {{"a", "b"}, {"a", "b"}, true},
      {{"a", "b"}, {"a → b"}, true},
      {{"a"}, {"a", ""}, false},
      {{}, {}, true},
      {{""}, {}, true},
      {{"a"}, {"A"}, false},
      {{"a", "b"}, {"a", "b "}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(comparePaths(c.a, c.b), c.equal) << joinPath(c.a) << " | " << joinPath(c.b);
}

}  // namespace
}  // namespace browser_test
