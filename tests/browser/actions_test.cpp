// The dialogs' actions on a session alone, without a terminal or a screen: what each
// leaves to show (message, cursor, what opens next) and what the file holds afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/actions.h"
#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

// Runs the item actions directly on a Session and compares the Outcome each returns with an
// expected one. The cases in the table share one parameterized test, which looks only at what is
// left to show: message, cursor, next step and its subject. The single tests after it look past
// the outcome, at the session's reloaded tree and at a dump of the file. SetUp writes the sample
// through handle_ before the session is built on that same handle, so every action starts from a
// filled file.
class Actions : public BrowserTest {
 protected:
  // Writes the sample tree and opens a session on it; no screen.
  void SetUp() override {
    BrowserTest::SetUp();
    ASSERT_FALSE(writeTree(*handle_, sample()));
    session_ = std::make_unique<Session>(handle_.get());
  }
  Session& session() { return *session_; }
};

// One action from a cursor, and what it leaves.
struct ActionCase {
  std::string what;
  Path cursor;
  std::function<Outcome(Session&, const Path&)> action;
  // No value means that the action leaves no message at all, which the comparison keeps apart from
  // an empty one.
  std::optional<std::string> message;
  // No value means that the action names no cursor, as when a rename has yet to be confirmed; that
  // differs from an empty path.
  std::optional<Path> cursorAfter;
  Outcome::Then then;
  // Set only with confirmReplace here, to the key asked about; editValue leaves it empty, since
  // the cursor already names the new pair.
  std::string subject;
};

const std::vector<ActionCase>& actionCases() {
  using Then = Outcome::Then;
  // Built on the first call and kept, so the table exists whenever the suite's generator asks for
  // it, whatever the order of static initialization.
  static const std::vector<ActionCase> cases = {
      {"rename a bucket",
       {"c"},
       [](Session& s, const Path& p) { return renameItem(s, p, "d"); },
       "Bucket Renamed!",
       Path{"d"},
       Then::nothing,
       ""},
      {"rename a pair onto another asks first",
       {"a", "k1"},
       [](Session& s, const Path& p) { return renameItem(s, p, "k2"); },
       std::nullopt,
       std::nullopt,
       Then::confirmReplace,
       "k2"},
      {"rename a pair onto another once asked",
       {"a", "k1"},
       [](Session& s, const Path& p) { return renamePair(s, p, "k2"); },
       "Pair updated!",
       Path{"a", "k2"},
       Then::nothing,
       ""},
      {"new pair beside a pair opens its value",
       {"a", "k1"},
       [](Session& s, const Path& p) {
         // The second member picks the level: false from a/k1 puts k3 into a, while true in the
         // bucket case below works beside c, at the top.
         return insertItem(s, p, {ItemType::pair, false}, "k3");
       },
       std::nullopt,
       Path{"a", "k3"},
       Then::editValue,
       ""},
      {"new pair of a taken key keeps its value",
       {"a", "k1"},
       [](Session& s, const Path& p) {
         return insertItem(s, p, {ItemType::pair, false}, "k2");
       },
       "Pair 'k2' exists already: nothing changed",
       Path{"a", "k2"},
       Then::nothing,
       ""},
      {"new bucket of a taken name stays",
       {"c"},
       [](Session& s, const Path& p) { return insertItem(s, p, {ItemType::bucket, true}, "a"); },
       "insertBucket: bucket already exists => []",
       Path{"a"},
       Then::nothing,
       ""},
      {"delete the last top bucket goes up a row",
       {"c"},
       [](Session& s, const Path& p) { return deleteItem(s, p); },
       std::nullopt,
       Path{"a"},
       Then::nothing,
       ""},
      {"export of a bucket's value does nothing",
       {"a"},
       [](Session& s, const Path& p) { return exportValue(s, p, "/nonexistent/x"); },
       std::nullopt,
       std::nullopt,
       Then::nothing,
       ""},
      {"go to a key inside the bucket",
       {"a"},
       [](Session& s, const Path& p) { return goTo(s, p, "k2"); },
       std::nullopt,
       Path{"a", "k2"},
       Then::nothing,
       ""},
      {"go to nothing",
       {"a"},
       [](Session& s, const Path& p) { return goTo(s, p, "zz"); },
       "Not found: zz",
       std::nullopt,
       Then::nothing,
       ""},
  };
  return cases;
}

// A new fixture is built for each case, so SetUp writes the sample again and no rename or delete
// carries over into the next case.
class Action : public Actions, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(Action, LeavesWhatTheBrowserShowsNext) {
  const ActionCase& c = GetParam();
  const Outcome o = c.action(session(), c.cursor);
  EXPECT_EQ(o.message, c.message);
  EXPECT_EQ(o.cursor, c.cursorAfter);
  EXPECT_EQ(o.then, c.then);
  EXPECT_EQ(o.subject, c.subject);
}

INSTANTIATE_TEST_SUITE_P(Actions, Action, ::testing::ValuesIn(actionCases()), CaseNames());

TEST_F(Actions, AChangeReachesTheFileAndTheReloadedTree) {
  // k0 is free, so renameItem renames at once; for the taken k2 it would return confirmReplace and
  // change nothing yet.
  const Outcome o = renameItem(session(), {"a", "k1"}, "k0");
  EXPECT_EQ(o.message, "Pair updated!");
  EXPECT_TRUE(session().tree()->getPairFromPath({"a", "k0"}).item);
  EXPECT_FALSE(session().tree()->getPairFromPath({"a", "k1"}).item);
  // The sample has no k0 anywhere, so finding it in the dump is proof of the write.
  EXPECT_NE(fileTree().find("k0"), std::string::npos);
}

TEST_F(Actions, ANewPairOfATakenKeyLeavesItsValueInTheFile) {
  const std::string before = fileTree();
  (void)insertItem(session(), {"a"}, {ItemType::pair, false}, "k1");
  EXPECT_EQ(fileTree(), before);
  EXPECT_EQ(session().tree()->getPairFromPath({"a", "k1"}).item->val(), "v1");
}

TEST_F(Actions, TheEditorsOutcomeIsStoredOnlyWhenChanged) {
  EditResult unchanged;
  unchanged.outcome = EditOutcome::unchanged;
  EXPECT_EQ(storeEdited(session(), {"a", "k1"}, std::move(unchanged)).message, "Value unchanged");
  // The editor's result comes as a map of the file it left.
  FILE* file = std::tmpfile();
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite("new", 1, 3, file), 3u);
  // The bytes still sit in the stream's buffer; unflushed, the file behind the descriptor would be
  // shorter than the 3 bytes mapped below.
  ASSERT_EQ(std::fflush(file), 0);
  EditResult changed;
  changed.outcome = EditOutcome::changed;
  ASSERT_TRUE(changed.bytes.map(fileno(file), 3));
  // Closed before the store reads the bytes, so the result has to stand without the descriptor it
  // was mapped from.
  std::fclose(file);
  EXPECT_EQ(storeEdited(session(), {"a", "k1"}, std::move(changed)).message, "Pair updated!");
  EXPECT_EQ(session().tree()->getPairFromPath({"a", "k1"}).item->val(), "new");
}

}  // namespace
}  // namespace browser_test
