// The item dialogs: geometry and titles, what each does to the file on success and on
// failure, and where the cursor goes afterwards.
#include <algorithm>

#include "tests/browser/fixture.h"
#include "widgets/util.h"

namespace browser_test {
namespace {

// Types keys into a browser screen to run the dialogs that edit, create, rename, delete and export
// items. A test opens a tree, puts the cursor on an item, presses the key of a dialog and answers
// it, then checks mode, message, cursor and either the visible rows or a dump of the file. This
// string is the dump of the untouched sample, so a file equal to it shows that a step changed
// nothing. The parameterized suites keep keys and expected text in tables, while the longer tests
// are sequences in which each step starts from what the one before left.
const std::string kSample =
    "\"a\"/\n  \"b\"/\n    \"x\" = \"1\"\n  \"k1\" = \"v1\"\n  \"k2\" = \"v2\"\n\"c\"/\n";

// Titles are stored already padded, so expectations need the same width: 40 or 79 for the input
// dialogs on 80 columns, 49 for a confirmation that is 50 wide.
std::string centered(const std::string& s, int width) { return widgets::AlignText(s, width, widgets::TextAlignment::center); }

class Dialogs : public BrowserTest {
 protected:
  // The sample with a open and the cursor on path.
  void openAt(const Path& path, int width = 80, int height = 24) {
    // The bucket is opened before the cursor goes to an item in it, so that the item has a row.
    // Setting the cursor is no key event, hence the redraw, which brings the terminal in step
    // before a test reads its cells.
    open(sample(), width, height);
    toggle({"a"});
    screen_->setCursor(path);
    redraw();
  }
  void clearField() { key(term::keyCtrlU); }
  std::string title() const { return screen_->inputDialog()->title; }
  // Removes bucket a behind the model's back, so that the next change to it fails.
  void dropA() {
    ASSERT_FALSE(handle_->Update([](vorp::Tx& tx) { return tx.DeleteBucket(vorp::Bytes::of("a")); }));
  }
};

struct GeometryCase {
  const char* what;
  int w, h;
  char32_t key;
  int x, y, width, height;
};

// Normally a dialog is half the terminal wide and starts a quarter in: 100 columns give x 25 and
// width 50. Its y is half the height less its own: 40 / 2 - 6 = 14, and 13 for the insert dialogs,
// which are a row taller. The last three cases pin the narrow layout: at 80 columns only the
// insert dialog widens to 79 from x 1, and at 81 it is back to 81 / 2 = 40.
const GeometryCase kGeometries[] = {
    {"edit value at 100 by 40", 100, 40, U'e', 25, 14, 50, 6},
    {"rename at 100 by 40", 100, 40, U'r', 25, 14, 50, 6},
    {"export value at 100 by 40", 100, 40, U'x', 25, 14, 50, 6},
    {"export JSON at 100 by 40", 100, 40, U'X', 25, 14, 50, 6},
    {"new bucket at 100 by 40", 100, 40, U'b', 25, 13, 50, 7},
    {"new pair at parent at 100 by 40", 100, 40, U'P', 25, 13, 50, 7},
    {"new pair at 80 by 24", 80, 24, U'p', 1, 5, 79, 7},
    {"edit value at 80 by 24", 80, 24, U'e', 20, 6, 40, 6},
    {"new bucket at parent at 81 by 24", 81, 24, U'B', 20, 5, 40, 7},
};

class DialogGeometry : public Dialogs, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(DialogGeometry, FollowsTheTerminalSize) {
  const GeometryCase& c = GetParam();
  openAt({"a", "k1"}, c.w, c.h);
  ch(c.key);
  // Fatal on failure, because the pointer is null while no dialog is open and the next line
  // dereferences it.
  ASSERT_TRUE(screen_->inputDialog());
  const widgets::InputModal& m = *screen_->inputDialog();
  // Compared as one vector, so a failure prints position and size together.
  EXPECT_EQ(std::vector<int>({m.x, m.y, m.width, m.height}),
            std::vector<int>({c.x, c.y, c.width, c.height}));
  EXPECT_EQ(m.fg, 8);
  EXPECT_EQ(m.bg, 1);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogGeometry, ::testing::ValuesIn(kGeometries), CaseNames());

TEST_F(Dialogs, TheConfirmationAfterAnInputDialogOn81Columns) {
  openAt({"a", "k1"}, 81, 24);
  ch('B');
  ch('D');  // typed into the new bucket's name
  key(term::keyEsc);
  ch('D');
  ASSERT_TRUE(screen_->confirmDialog());
  // The confirmation has a place of its own, 6 rows from y 6, and takes over neither the 7 rows
  // from y 5 of the dialog just cancelled nor the D typed into it.
  const widgets::ConfirmModal& d = *screen_->confirmDialog();
  EXPECT_EQ(std::vector<int>({d.x, d.y, d.width, d.height}), std::vector<int>({20, 6, 40, 6}));
}

TEST_F(Dialogs, EditValue) {
  openAt({"a", "k1"});
  ch('e');
  EXPECT_EQ(screen_->mode(), BrowserMode::changeVal);
  EXPECT_EQ(title(), centered("Input new value for 'k1'", 40));
  EXPECT_EQ(screen_->inputDialog()->GetValue(), "v1");
  key(term::keyEsc);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_FALSE(screen_->inputDialog());

  ch('e');
  // The field opens holding the current value and typing appends to it, so without this the pair
  // would become "v1new value".
  clearField();
  typeLine("new value");
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(screen_->message(), "Pair updated!");
  EXPECT_EQ(cursor(), "a/k1");
  EXPECT_EQ(fileTree(), "\"a\"/\n  \"b\"/\n    \"x\" = \"1\"\n  \"k1\" = \"new value\"\n  \"k2\" = \"v2\"\n\"c\"/\n");
  // Only visible rows are listed: b is closed, so its x stands in the dump above but not here.
  EXPECT_EQ(rowPaths(screen_->tree()), "a a/b a/k1 a/k2 c");

  // The screen still shows a/k1 from its last load, so e opens the dialog as usual and the failure
  // comes only when the value is accepted.
  dropA();
  ch('e');
  typeLine("x");
  EXPECT_EQ(screen_->message(), "Error occurred updating Pair.: updatePairValue: Invalid Path");
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  // The session reloads after every change, failed or not (the tree's views into the file
  // end with its reader): the bucket dropped behind its back is gone.
  EXPECT_EQ(rowPaths(screen_->tree()), "c");
}

TEST_F(Dialogs, RenameBucketKeepsItOpenAndTheCursorOnIt) {
  openAt({"a"});
  ch('r');
  EXPECT_EQ(screen_->mode(), BrowserMode::changeKey);
  EXPECT_EQ(title(), centered("Rename Bucket 'a' to:", 40));
  EXPECT_EQ(screen_->inputDialog()->GetValue(), "a");
  key(term::keyBackspace2);
  typeLine("q");
  EXPECT_EQ(screen_->message(), "Bucket Renamed!");
  EXPECT_EQ(cursor(), "q");
  // q now sorts after c, and its children are still listed: the open state followed the bucket to
  // its new name through the reload.
  EXPECT_EQ(rowPaths(screen_->tree()), "c q q/b q/k1 q/k2");
  EXPECT_EQ(fileTree(), "\"c\"/\n\"q\"/\n  \"b\"/\n    \"x\" = \"1\"\n  \"k1\" = \"v1\"\n  \"k2\" = \"v2\"\n");

  ch('r');
  clearField();
  typeLine("c");  // taken
  EXPECT_EQ(screen_->message(), "Error renaming bucket.");
  // A refused rename leaves the cursor on the old name, not on the bucket that holds the wanted
  // one.
  EXPECT_EQ(cursor(), "q");
  EXPECT_EQ(fileTree(), "\"c\"/\n\"q\"/\n  \"b\"/\n    \"x\" = \"1\"\n  \"k1\" = \"v1\"\n  \"k2\" = \"v2\"\n");
}

TEST_F(Dialogs, RenamePair) {
  openAt({"a", "k1"});
  ch('r');
  EXPECT_EQ(title(), centered("Rename Key 'k1' to:", 40));
  EXPECT_EQ(screen_->inputDialog()->GetValue(), "k1");
  // Appended to the k1 already in the field, which makes the new key k1x.
  typeLine("x");
  EXPECT_EQ(screen_->message(), "Pair updated!");
  EXPECT_EQ(cursor(), "a/k1x");
  // The tree starts at screen row 2, so a is on 2, a/b on 3 and this pair on 4; k1x still sorts
  // between b and k2.
  EXPECT_EQ(term_->cell(0, 4).bg, style_.cursorBg);  // the same row stays highlighted
  ch('r');
  clearField();
  typeLine("b");  // the name of a sub-bucket
  EXPECT_EQ(screen_->message(), "Error occurred updating Pair.");
  EXPECT_EQ(cursor(), "a/k1x");
  EXPECT_EQ(fileTree(), "\"a\"/\n  \"b\"/\n    \"x\" = \"1\"\n  \"k1x\" = \"v1\"\n  \"k2\" = \"v2\"\n\"c\"/\n");
}

// A new key that is the key of another pair asks first, in the delete confirmation's
// geometry and with its keys; a key that names a bucket fails as before, unasked.
struct RenameOntoCase {
  const char* what;
  std::string newKey;
  std::vector<term::Event> answer;  // after the asking dialog is open; none: nothing asked
  std::string message;
  std::string cursor;
  std::string file;
};

// In the table, y moves the value v1 to k2 and k1 disappears, so one pair is left of two. The case
// for n first sends Esc, Enter and q, which must not count as answers. Renaming k1 to k1 reports
// success although the file stays as it was.
const RenameOntoCase kRenamesOnto[] = {
    {"y replaces the other pair",
     "k2",
     {term::charEvent('y')},
     "Pair updated!",
     "a/k2",
     "\"a\"/\n  \"b\"/\n    \"x\" = \"1\"\n  \"k2\" = \"v1\"\n\"c\"/\n"},
    {"n leaves both pairs",
     "k2",
     {term::keyEvent(term::keyEsc), term::keyEvent(term::keyEnter), term::charEvent('q'),
      term::charEvent('n')},
     "Rename cancelled: nothing changed",
     "a/k1",
     kSample},
    {"upper case N refuses too",
     "k2",
     {term::charEvent('N')},
     "Rename cancelled: nothing changed",
     "a/k1",
     kSample},
    {"a key that names a bucket fails unasked",
     "b",
     {},
     "Error occurred updating Pair.",
     "a/k1",
     kSample},
    {"the same key asks nothing", "k1", {}, "Pair updated!", "a/k1", kSample},
};

class RenameOnto : public Dialogs, public ::testing::WithParamInterface<RenameOntoCase> {};

TEST_P(RenameOnto, AsksBeforeReplacingAnotherPair) {
  const RenameOntoCase& c = GetParam();
  openAt({"a", "k1"}, 100, 40);
  ch('r');
  clearField();
  typeLine(c.newKey);
  // The cases without an answer skip the asking part, and the mode check after it shows that no
  // question was left open.
  if (!c.answer.empty()) {
    EXPECT_EQ(screen_->mode(), BrowserMode::confirmReplace);
    ASSERT_TRUE(screen_->confirmDialog());
    const widgets::ConfirmModal& d = *screen_->confirmDialog();
    EXPECT_EQ(std::vector<int>({d.x, d.y, d.width, d.height}), std::vector<int>({25, 14, 50, 6}));
    EXPECT_EQ(std::vector<int>({d.fg, d.bg}), std::vector<int>({8, 1}));
    EXPECT_EQ(d.title, centered("Replace Pair '" + c.newKey + "'?", 49));
    EXPECT_EQ(d.text, centered("Its old value will be lost!", 49));
    EXPECT_EQ(fileTree(), kSample);  // nothing happens before the answer
    // All answers but the last must leave the question standing; with a single answer the loop
    // does not run.
    for (size_t i = 0; i + 1 < c.answer.size(); ++i) {
      EXPECT_EQ(press(c.answer[i]), ScreenIndex::browser);
      EXPECT_EQ(screen_->mode(), BrowserMode::confirmReplace);  // only y or n answers
    }
    press(c.answer.back());
  }
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(screen_->confirmDialog(), nullptr);
  EXPECT_EQ(screen_->message(), c.message);
  EXPECT_EQ(cursor(), c.cursor);
  EXPECT_EQ(fileTree(), c.file);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RenameOnto, ::testing::ValuesIn(kRenamesOnto), CaseNames());

struct NewBucketCase {
  const char* what;
  Path at;
  char32_t key;
  std::string name;
  std::string title;
  std::string message;  // empty: success, no message
  std::string cursor;
  std::string rows;
};

// The title names the bucket that will receive the new one: b takes the bucket at the cursor or
// the one around a pair, B goes one level up, so from a/b into a, and from c to the top, where the
// name before the arrow is empty. A taken name is an error, yet the cursor moves to the bucket
// that already has it. Top and inner levels word that error differently, so both are listed.
const NewBucketCase kNewBuckets[] = {
    {"b on a pair goes into its bucket",
     {"a", "k1"},
     U'b',
     "n",
     "New Bucket: a → ",
     "",
     "a/n",
     "a a/b a/n a/k1 a/k2 c"},
    {"b on a bucket goes into it",
     {"c"},
     U'b',
     "n",
     "New Bucket: c → ",
     "",
     "c/n",
     "a a/b a/k1 a/k2 c c/n"},
    {"B on an inner bucket goes beside it",
     {"a", "b"},
     U'B',
     "n",
     "New Bucket: a → ",
     "",
     "a/n",
     "a a/b a/n a/k1 a/k2 c"},
    {"B on a top bucket goes to the top",
     {"c"},
     U'B',
     "n",
     "New Bucket:  → ",
     "",
     "n",
     "a a/b a/k1 a/k2 c n"},
    {"B with a taken top name",
     {"c"},
     U'B',
     "a",
     "New Bucket:  → ",
     "insertBucket: bucket already exists => []",
     "a",
     "a a/b a/k1 a/k2 c"},
    {"b with a taken inner name",
     {"a", "k2"},
     U'b',
     "b",
     "New Bucket: a → ",
     "bucket already exists => [a]",
     "a/b",
     "a a/b a/k1 a/k2 c"},
};

class NewBucket : public Dialogs, public ::testing::WithParamInterface<NewBucketCase> {};

TEST_P(NewBucket, GoesIntoTheBucketAtTheCursorOrBesideIt) {
  const NewBucketCase& c = GetParam();
  openAt(c.at);
  ch(c.key);
  EXPECT_EQ(title(), centered(c.title, 79));
  typeLine(c.name);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  // After a success the message is the standing help text, not an empty string, so an empty
  // expectation is read as that.
  EXPECT_EQ(screen_->message(), c.message.empty() ? helpMessage : c.message);
  EXPECT_EQ(cursor(), c.cursor);
  EXPECT_EQ(rowPaths(screen_->tree()), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, NewBucket, ::testing::ValuesIn(kNewBuckets), CaseNames());

TEST_F(Dialogs, NewPairGoesOnToItsValue) {
  openAt({"c"});
  ch('p');
  EXPECT_EQ(screen_->mode(), BrowserMode::insertPair);
  EXPECT_EQ(title(), centered("New Pair: c → ", 79));
  // Accepting the name creates the pair at once with an empty value; the dialog that follows edits
  // a pair that already exists. This is why Esc in the second round below still leaves "kept" in
  // the file.
  typeLine("np");
  EXPECT_EQ(screen_->mode(), BrowserMode::changeVal);
  EXPECT_EQ(title(), centered("Input new value for 'np'", 40));
  EXPECT_EQ(screen_->inputDialog()->GetValue(), "");
  EXPECT_EQ(cursor(), "c/np");
  typeLine("val");
  EXPECT_EQ(screen_->message(), "Pair updated!");
  // Only a was opened at the start, so the row c/np shows that inserting into the closed bucket c
  // opened it.
  EXPECT_EQ(rowPaths(screen_->tree()), "a a/b a/k1 a/k2 c c/np");

  ch('P');  // at the parent's level: beside the pair, in c
  EXPECT_EQ(screen_->mode(), BrowserMode::insertPairAtParent);
  EXPECT_EQ(title(), centered("New Pair: c → ", 79));
  typeLine("kept");
  key(term::keyEsc);  // no value: the pair stays with an empty one
  // c is the last bucket of the dump, so its new pairs can simply be appended to the sample's
  // text.
  EXPECT_EQ(fileTree(), kSample + "  \"kept\" = \"\"\n  \"np\" = \"val\"\n");
  EXPECT_EQ(cursor(), "c/kept");
}

struct NewPairFailure {
  const char* what;
  Path at;
  char32_t key;
  std::string name;
  std::string message;
};

// P on a top bucket aims at the root, which holds buckets only, so even a free key is refused
// there.
const NewPairFailure kNewPairFailures[] = {
    {"no name", {"a"}, U'p', "", "insertPair: key required => [a]"},
    {"at the top", {"a"}, U'P', "k", "insertPair: Cannot insert pair at root => []"},
    {"the name of a sub-bucket", {"a"}, U'p', "b", "insertPair: incompatible value => [a]"},
};

class NewPairFails : public Dialogs, public ::testing::WithParamInterface<NewPairFailure> {};

TEST_P(NewPairFails, WithAMessageAndNoChange) {
  const NewPairFailure& c = GetParam();
  openAt(c.at);
  ch(c.key);
  typeLine(c.name);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(screen_->message(), c.message);
  EXPECT_EQ(joinPath(screen_->cursor(), "/"), joinPath(c.at, "/"));
  EXPECT_EQ(fileTree(), kSample);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, NewPairFails, ::testing::ValuesIn(kNewPairFailures), CaseNames());

struct FailedNewItem {
  const char* what;
  Path at;
  char32_t key;
  std::string name;
  std::string message;
  int row;           // the cursor's screen row: the sample's rows a a/b a/k1 a/k2 c from row 2
  std::string next;  // where j goes from there
};

// The closed bucket a/b already holds a pair x, so a bucket of that name fails; j then going to
// a/k1 and not to a/b/x shows that the failed attempt did not open b. From c, the last row, j has
// nowhere to go and stays.
const FailedNewItem kFailedNewItems[] = {
    {"b with no name on a bucket", {"a"}, U'b', "", "bucket name required => [a]", 2, "a/b"},
    {"b with no name on a pair", {"a", "k1"}, U'b', "", "bucket name required => [a]", 4, "a/k2"},
    {"B with no name on a top bucket",
     {"c"},
     U'B',
     "",
     "insertBucket: bucket name required => []",
     6,
     "c"},
    {"b named as a pair in a closed bucket",
     {"a", "b"},
     U'b',
     "x",
     "incompatible value => [a b]",
     3,
     "a/k1"},
    {"p with no name on a pair", {"a", "k2"}, U'p', "", "insertPair: key required => [a]", 5, "c"},
};

class FailedNewItems : public Dialogs, public ::testing::WithParamInterface<FailedNewItem> {};

// The cursor stays on the row it was on: highlighted, its details shown, and the keys
// move on from it.
TEST_P(FailedNewItems, LeaveTheCursorOnItsRow) {
  const FailedNewItem& c = GetParam();
  openAt(c.at, 100, 24);
  ch(c.key);
  typeLine(c.name);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(screen_->message(), c.message);
  EXPECT_EQ(cursor(), joinPath(c.at, "/"));
  EXPECT_EQ(term_->cell(4, c.row).bg, style_.cursorBg);
  // At 100 columns the details stand beside the tree, with the bar between them in column 50; row
  // 2 is their first line and names the cursor's path.
  EXPECT_EQ(trimmed(2).substr(50), "| Path: " + joinPath(c.at));
  EXPECT_EQ(fileTree(), kSample);
  ch('j');
  EXPECT_EQ(cursor(), c.next);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FailedNewItems, ::testing::ValuesIn(kFailedNewItems),
                         CaseNames());

TEST_F(Dialogs, LongLocationsKeepTheirEnd) {
  TreeShape t;
  const std::string A(40, 'A'), B(40, 'B');
  t.buckets[A].buckets[B] = {};
  open(t, 80, 24);
  toggle({A});
  screen_->setCursor({A, B});
  ch('b');
  const std::string where = A + " → " + B + " → ";
  // The end of the location is kept, counted in bytes. An arrow with its blanks is 5 bytes, so the
  // whole is 40 + 5 + 40 + 5 = 90 and the last 64 begin with 14 of the A's. With the 12 of "New
  // Bucket: " and the 3 dots that makes 79.
  EXPECT_EQ(title(), "New Bucket: ..." + where.substr(where.size() - 64));
  EXPECT_EQ(title().size(), 79u);
}

TEST_F(Dialogs, EmptyFileForcesAFirstBucket) {
  open({});
  // No key was pressed: opening a file without buckets brings up this dialog by itself.
  EXPECT_EQ(title(), centered("Create Root Bucket", 79));
  typeLine("");  // no name
  EXPECT_EQ(screen_->message(), "insertBucket: bucket name required => []");
  EXPECT_EQ(screen_->mode(), BrowserMode::insertBucketAtParent);  // asked again at once
  key(term::keyCtrlU);
  typeLine("first");
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(cursor(), "first");
  // The cursor stayed where it was, on no row; the creation is no error for that.
  EXPECT_NE(screen_->message(), "Error Inserting new item. Invalid Path.");
  EXPECT_EQ(fileTree(), "\"first\"/\n");
}

TEST_F(Dialogs, EscOnTheFirstBucketLeavesTheFileEmpty) {
  open({});
  // Elsewhere Esc goes back to browsing; with no bucket there is nothing to browse, so here it
  // leaves the program.
  EXPECT_EQ(key(term::keyEsc), ScreenIndex::exit);
  EXPECT_EQ(fileTree(), "");
}

TEST_F(Dialogs, DeleteAsksFirstAndIgnoresEsc) {
  openAt({"a", "k1"}, 100, 40);
  ch('D');
  EXPECT_EQ(screen_->mode(), BrowserMode::confirmDelete);
  EXPECT_EQ(screen_->confirmDialog()->title, centered("Delete Pair 'k1'?", 49));
  EXPECT_EQ(screen_->confirmDialog()->text, centered("This cannot be undone!", 49));
  for (term::Event e : {term::keyEvent(term::keyEsc), term::keyEvent(term::keyEnter), term::charEvent('x')})
    EXPECT_EQ(press(e), ScreenIndex::browser);
  // One check after the loop is enough: had any of the three keys answered, the mode would no
  // longer be confirmDelete.
  EXPECT_EQ(screen_->mode(), BrowserMode::confirmDelete);
  ch('n');
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(fileTree(), kSample);
  EXPECT_EQ(screen_->confirmDialog(), nullptr);  // answered, the dialog is gone

  screen_->setCursor({"a"});
  ch('D');
  EXPECT_EQ(screen_->confirmDialog()->title, centered("Delete Bucket 'a'?", 49));
  ch('N');
  ch('D');
  // The bucket vanishes while the question is already on screen, so y confirms the delete of
  // something the file no longer holds.
  dropA();
  ch('y');  // a failing delete says so, as the other failed edits do
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(screen_->message(), "Error deleting item: bucket not found");
}

// Fully opened, the rows are a, a/b, a/b/c, a/b/c/k and a/b/d: the row after k belongs to b, not
// to k's own bucket c.
TreeShape deepTree() {
  TreeShape deep;
  deep.buckets["a"].buckets["b"].buckets["c"].pairs = {{"k", "1"}};
  deep.buckets["a"].buckets["b"].buckets["d"] = {};
  return deep;
}
// The sample's c is empty; with a pair in it, the last bucket can be open with a row of its own
// that must go too.
TreeShape lastOpenTree() {
  TreeShape lastOpen = sample();
  lastOpen.buckets["c"].pairs = {{"m", "1"}};
  return lastOpen;
}
TreeShape singleTree() {
  TreeShape single;
  single.buckets["s"].pairs = {{"m", "1"}};
  return single;
}

struct DeleteCase {
  const char* what;
  // A function instead of a tree, so each case builds its own when it runs.
  TreeShape (*tree)();
  // Toggled in this order, outer buckets before the ones inside them.
  std::vector<Path> open;
  Path at;
  std::string cursor;
  std::string rows;
};

// Deleting an open bucket has to skip the rows that vanish with it: with a and a/b open, the rows
// after a are a/b, a/b/x, a/k1 and a/k2, so the cursor lands on c. Where no row follows, it goes
// to the one before the deleted item.
const DeleteCase kDeletes[] = {
    {"a pair: the next row", sample, {{"a"}}, {"a", "k1"}, "a/k2", "a a/b a/k2 c"},
    {"the last row: the one before", sample, {{"a"}}, {"c"}, "a/k2", "a a/b a/k1 a/k2"},
    {"an open bucket: the row after its rows", sample, {{"a"}, {"a", "b"}}, {"a"}, "c", "c"},
    {"an open inner bucket", sample, {{"a"}, {"a", "b"}}, {"a", "b"}, "a/k1", "a a/k1 a/k2 c"},
    {"an open last bucket: the row before", lastOpenTree, {{"c"}}, {"c"}, "a", "a"},
    {"the only bucket, open: no cursor", singleTree, {{"s"}}, {"s"}, "", ""},
    // The next row has another parent two levels down: the row before wins.
    {"a last pair followed by a deeper row",
     deepTree,
     {{"a"}, {"a", "b"}, {"a", "b", "c"}},
     {"a", "b", "c", "k"},
     "a/b/c",
     "a a/b a/b/c a/b/d"},
};

class CursorAfterADelete : public Dialogs, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(CursorAfterADelete, GoesToANeighbour) {
  const DeleteCase& c = GetParam();
  open(c.tree());
  for (const Path& p : c.open) toggle(p);
  screen_->setCursor(c.at);
  redraw();
  ch('D');
  ch('Y');
  EXPECT_EQ(cursor(), c.cursor);
  EXPECT_EQ(rowPaths(screen_->tree()), c.rows);
  // Without rows the file is empty, and the dialog for a first bucket opens at once in place of
  // browsing.
  EXPECT_EQ(screen_->mode(),
            c.rows.empty() ? BrowserMode::insertBucketAtParent : BrowserMode::browse);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, CursorAfterADelete, ::testing::ValuesIn(kDeletes), CaseNames());

TEST_F(Dialogs, ExportValueAndJSON) {
  openAt({"a"});
  ch('x');
  // A bucket has no value to write, so x is refused before any dialog asks for a file name.
  EXPECT_EQ(screen_->message(), "Couldn't do string export on a(did you mean 'X'?)");
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);

  ch('X');
  EXPECT_EQ(screen_->mode(), BrowserMode::exportJSON);
  EXPECT_EQ(title(), centered("Export JSON of 'a' to:", 40));
  EXPECT_EQ(screen_->inputDialog()->GetValue(), "");
  typeLine(file("a.json"));
  EXPECT_EQ(screen_->message(), "Value exported to file: " + file("a.json"));
  EXPECT_EQ(readFile(file("a.json")), R"({"b":{"x":"1"},"k1":"v1","k2":"v2"})");

  ch('j');
  ch('j');  // a/k1
  ch('x');
  EXPECT_EQ(screen_->mode(), BrowserMode::exportValue);
  EXPECT_EQ(title(), centered("Export value of 'k1' to:", 40));
  typeLine(file("k1.txt"));
  EXPECT_EQ(screen_->message(), "Value exported to file: " + file("k1.txt"));
  // A value is written with a line feed after it; the JSON above has none.
  EXPECT_EQ(readFile(file("k1.txt")), "v1\n");

  ch('X');
  EXPECT_EQ(title(), centered("Export JSON of 'k1' to:", 40));
  key(term::keyEsc);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);

  ch('x');
  typeLine(file("missing/k1.txt"));
  // Searching backwards from position 0 finds only a prefix, so this says that the message does
  // not begin like a success. The wording is left open here, while the JSON failure below is
  // compared in full.
  EXPECT_NE(screen_->message().rfind("Value exported", 0), 0u);
  EXPECT_FALSE(screen_->message().empty());
  ch('X');
  typeLine(file("missing/k1.json"));
  EXPECT_EQ(screen_->message(), "Error Exporting to file " + file("missing/k1.json") + ": open " +
                                    file("missing/k1.json") + ": No such file or directory");
  EXPECT_EQ(fileTree(), kSample);
}

struct ProgressCase {
  const char* what;
  char key;
  const char* input;  // a file name in the test's folder for an export
  const char* progress;
  const char* done;
  bool late;  // the operation takes longer than the interval between progress draws
};

const ProgressCase kProgress[] = {
    {"export JSON, quick", 'X', "big.json", "Exporting... 4,096 entries written",
     "Value exported to file: ", false},
    {"export JSON, late", 'X', "big.json", "Exporting... 4,096 entries written",
     "Value exported to file: ", true},
};

class ALongExport : public Dialogs, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ALongExport, ShowsProgressOnTheMessageLine) {
  const ProgressCase& c = GetParam();
  TreeShape t;
  // Starting at 100000 keeps all keys six digits long, so their byte order is their numeric order;
  // 10,000 pairs are well past the 4,096 entries the progress line names.
  for (int i = 0; i < 10000; ++i) t.buckets["big"].pairs[std::to_string(100000 + i)] = "v";
  t.buckets["big"].buckets["sub"].pairs["k"] = "v";
  open(t);
  screen_->setCursor({"big"});
  redraw();
  // Progress is drawn only once an operation has taken longer than the interval.
  jobs_.setProgressInterval(c.late ? std::chrono::nanoseconds(0) : std::chrono::hours(1));
  ch(c.key);
  const std::string input = file(c.input);
  // Taken after the dialog is open, so only the screens drawn while typing the name and exporting
  // are searched.
  const size_t before = term_->flushes().size();
  typeLine(input);
  std::vector<std::string> shown;
  for (size_t i = before; i < term_->flushes().size(); ++i)
    shown.push_back(term_->flushes()[i].back());
  // The progress line, on a screen without the dialog, then the usual message.
  const bool drawn = std::any_of(shown.begin(), shown.end(), [&](const std::string& line) {
    // Compared as a prefix, since the line may go on after the count.
    return line.rfind(c.progress, 0) == 0;
  });
  // An interval of an hour must show no progress line at all, and one of zero must show it; the
  // final message is the same for both.
  EXPECT_EQ(drawn, c.late) << ::testing::PrintToString(shown);
  EXPECT_EQ(screen_->message(), c.done + input);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ALongExport, ::testing::ValuesIn(kProgress), CaseNames());

// Esc does not stop an export, but one typed while it runs (with progress calls, before its
// end without any, or as it ends) is the export's: dropped, never left for the browser.
struct EscCase {
  const char* what;
  int entries;
  bool late = false;  // the Esc arrives while the export's last step runs
};

// The first size is that of the progress test above and reaches its 4,096 entries; ten entries end
// long before that.
const EscCase kEscs[] = {
    {"with progress calls", 10000}, {"too short for any", 10}, {"as it ends", 10, true}};

class AnEscDuringAnExport : public Dialogs, public ::testing::WithParamInterface<EscCase> {};

TEST_P(AnEscDuringAnExport, IsDropped) {
  const EscCase& c = GetParam();
  TreeShape t;
  for (int i = 0; i < c.entries; ++i) t.buckets["big"].pairs[std::to_string(100000 + i)] = "v";
  open(t);
  screen_->setCursor({"big"});
  ch('X');
  // Queued before the name is typed, because the export runs to its end within the Enter that
  // accepts it; an Esc sent afterwards would no longer fall into the export.
  c.late ? term_->pushDuringWork(term::keyEvent(term::keyEsc)) : term_->pushKey(term::keyEsc);
  typeLine(file("big.json"));
  EXPECT_EQ(screen_->message(), "Value exported to file: " + file("big.json"));
  // The success message shows that the Esc stopped nothing; the empty queue shows that it is not
  // still waiting to be read by the browser.
  EXPECT_EQ(term_->pendingEvents(), 0u);
  // An entry such as "100000":"v" takes more than 10 bytes, so a file cut short after a part of
  // the entries would fail this.
  EXPECT_GT(readFile(file("big.json")).size(), size_t(c.entries) * 10);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, AnEscDuringAnExport, ::testing::ValuesIn(kEscs), CaseNames());

TEST_F(Dialogs, APasteIsTextInADialogAndIgnoredElsewhere) {
  openAt({"a", "k1"});
  // Browsing: the pasted line break and "Dy" run as no command.
  paste("junk\nDy\x1b");
  EXPECT_EQ(screen_->message(), pasteIgnoredMessage);
  EXPECT_EQ(cursor(), "a/k1");
  ch('D');
  // The first paste left the same message; cleared, it can only come from the second one.
  screen_->clearMessage();
  paste("y");
  EXPECT_EQ(screen_->mode(),
            BrowserMode::confirmDelete);  // the confirmation still waits for a typed answer
  EXPECT_EQ(screen_->message(), pasteIgnoredMessage);
  ch('n');
  EXPECT_EQ(fileTree(), kSample);

  // In a dialog the paste is text, line breaks and Esc included: nothing is accepted or
  // cancelled until Enter is typed.
  ch('e');
  clearField();
  paste("first line\nDy\x1b\r");
  EXPECT_EQ(screen_->mode(), BrowserMode::changeVal);
  // The line feed inside the text stays, while the Esc and the closing carriage return leave no
  // trace in the value.
  EXPECT_EQ(screen_->inputDialog()->GetValue(), "first line\nDy");
  key(term::keyEnter);
  EXPECT_EQ(screen_->message(), "Pair updated!");
  ch('b');
  paste("new\tname");
  EXPECT_EQ(screen_->mode(), BrowserMode::insertBucket);
  key(term::keyCtrlJ);  // a line feed accepts like Enter
  // The dump writes control characters as escapes and goes by key, buckets and pairs mixed, so the
  // new bucket comes after k2.
  EXPECT_EQ(fileTree(),
            "\"a\"/\n  \"b\"/\n    \"x\" = \"1\"\n  \"k1\" = \"first line\\nDy\"\n  \"k2\" = \"v2\"\n"
            "  \"new\\tname\"/\n\"c\"/\n");
}

TEST_F(Dialogs, ExportNeverReplacesADatabaseTheProgramHoldsOpen) {
  // Another database, still open from an earlier file of the command line.
  const std::string other = file("earlier.db");
  auto [earlier, err] = vorp::DB::Open(other, 0600);
  ASSERT_FALSE(err) << err.message();
  ASSERT_FALSE(writeTree(*earlier, sample()));
  // Read once the sample is written, so that any later write to this database shows as a
  // difference in its bytes.
  const std::string bytes = readFile(other);
  open(sample());
  // Only the other database is named to the session; the one being browsed needs no entry, and the
  // loop below expects both to be refused.
  session_->guardFiles({fileIdOf(other)});
  screen_->setCursor({"a"});
  redraw();
  for (const std::string& target : {other, path_}) {
    SCOPED_TRACE(target);
    ch('X');
    typeLine(target);
    EXPECT_EQ(screen_->message(), "Error Exporting to file " + target + ": open " + target +
                                      ": is an open database file");
  }
  EXPECT_EQ(readFile(other), bytes);
  EXPECT_EQ(fileTree(), kSample);
  ASSERT_FALSE(earlier->Close());
}

}  // namespace
}  // namespace browser_test
