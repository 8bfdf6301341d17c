// Editing sessions with the real program; after each, the file must reopen with exactly the
// tree the session made.
#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using Session = AppTest;

// Keys are kept in byte order, so the browser lists "old" before "shop", and inside "shop" the
// bucket "dairy", then "eggs", then "milk", whatever the order here. The cursor moves in the tests
// below count on that: one j from the top reaches "shop". A new or renamed entry can shift every
// later j.
Tree shop() {
  Tree t;
  t.buckets["shop"].pairs = {{"milk", "1"}, {"eggs", "12"}};
  t.buckets["shop"].buckets["dairy"].pairs = {{"cheese", "hard"}};
  t.buckets["old"].pairs = {{"x", "y"}};
  return t;
}

// The dump of an untouched shop(), two spaces deeper per level, for sessions that must leave the
// file as it was.
const std::string kShopDump =
    "\"old\"/\n  \"x\" = \"y\"\n\"shop\"/\n  \"dairy\"/\n    \"cheese\" = \"hard\"\n"
    "  \"eggs\" = \"12\"\n  \"milk\" = \"1\"\n";

// A file without buckets opens straight into the root bucket dialog, so the name is typed with no
// key before it. Each expectScreen waits for its prompt; without it the next text could arrive
// while another screen still takes the keys.
TEST_F(Session, FirstBucketThenAPairAndItsValueInANewFile) {
  start({"new.db"});
  expectScreen("Create Root Bucket");
  term().type("fruits");
  term().keys({"Enter"});
  expectScreen("  + fruits");
  term().keys({"p"});
  expectScreen("New Pair: fruits →");
  term().type("apple");
  term().keys({"Enter"});
  expectScreen("Input new value for 'apple'");
  term().type("red");
  term().keys({"Enter"});
  expectScreen("Pair updated!");
  expectScreen("    apple: red");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("new.db")), "\"fruits\"/\n  \"apple\" = \"red\"\n");
}

TEST_F(Session, RenameEditRenameKeyAndDelete) {
  writeDatabase(file("shop.db"), shop());
  start({"shop.db"});
  expectScreen("  + shop");
  term().keys({"j", "r"});
  expectScreen("Rename Bucket 'shop' to:");
  // Empties the field first, so that the result is "store" and not text added to a name already
  // there.
  term().keys({"C-u"});
  term().type("store");
  term().keys({"Enter"});
  expectScreen("Bucket Renamed!");
  expectScreen("  + store");

  term().keys({"Enter", "j", "j"});  // open it; dairy, then eggs
  expectScreen("    eggs: 12");
  term().keys({"e"});
  expectScreen("Input new value for 'eggs'");
  term().keys({"C-u"});
  term().type("6");
  term().keys({"Enter"});
  expectScreen("    eggs: 6");

  // Only the key changes: the 6 just stored moves with it. "ova" sorts after "milk", which is why
  // the final dump lists it last.
  term().keys({"r"});
  expectScreen("Rename Key 'eggs' to:");
  term().keys({"C-u"});
  term().type("ova");
  term().keys({"Enter"});
  expectScreen("    ova: 6");

  // g goes to the first row, "old", so D asks about that bucket and not the one being edited.
  term().keys({"g", "D"});
  expectScreen("Delete Bucket 'old'?");
  term().keys({"Escape"});  // ignored: only Y or N answers
  expectScreen("This cannot be undone!");
  // This deletes only if the dialog outlived the Escape, so the missing bucket also proves that
  // Escape was ignored.
  term().keys({"y"});
  // expectScreen waits for text to appear; a row that has to vanish needs a condition of its own,
  // polled until the redraw.
  EXPECT_TRUE(term().waitFor([](const std::string& s) { return s.find("+ old") == std::string::npos; }))
      << term().lastScreen();
  term().keys({"C-c"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")),
            "\"store\"/\n"
            "  \"dairy\"/\n"
            "    \"cheese\" = \"hard\"\n"
            "  \"milk\" = \"1\"\n"
            "  \"ova\" = \"6\"\n");
}

// The bucket becomes one JSON object with nested buckets as inner objects and no newline at the
// end, while the single value gets one: "12" is written as "12\n". The closing dump shows that
// exporting changes nothing in the database.
TEST_F(Session, ExportAValueAndABucketAsJSON) {
  writeDatabase(file("shop.db"), shop());
  start({"shop.db"});
  expectScreen("  + shop");
  term().keys({"j", "X"});
  expectScreen("Export JSON of 'shop' to:");
  term().type("shop.json");
  term().keys({"Enter"});
  expectScreen("Value exported to file: shop.json");
  term().keys({"Enter", "j", "j", "x"});
  expectScreen("Export value of 'eggs' to:");
  term().type("eggs.txt");
  term().keys({"Enter"});
  expectScreen("Value exported to file: eggs.txt");
  term().keys({"Escape"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(readFile(file("shop.json")), R"({"dairy":{"cheese":"hard"},"eggs":"12","milk":"1"})");
  EXPECT_EQ(readFile(file("eggs.txt")), "12\n");
  EXPECT_EQ(dumpFile(file("shop.db")), kShopDump);
}

// At 80 x 24 the help page leaves keys out and says where they are: H lists them all, to the
// fields' last key, and q returns.
TEST_F(Session, HListsEveryKeyAndScrolls) {
  writeDatabase(file("shop.db"), shop());
  term(80, 24);
  start({"shop.db"});
  expectScreen("  + old");
  term().keys({"?"});
  expectScreen("H: all keys");
  // q closes the help page first, so that H reaches the browser.
  term().keys({"q", "H"});
  expectScreen("All keys");
  expectScreen("ctrl+f,pgdn,space  jump down");
  term().keys({"End"});
  expectScreen("field: delete word");
  term().keys({"q"});
  expectScreen("Press '?' for help");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
}

TEST_F(Session, AboutScreenResizeAndSuspend) {
  writeDatabase(file("shop.db"), shop());
  term(80, 24);
  start({"shop.db"});
  expectScreen("  + old");
  term().keys({"?"});
  expectScreen("Press any key to return to browser");
  term().keys({"q"});  // any key returns, q included
  expectScreen("Press '?' for help");
  expectScreen("  + old");

  // Wider than 80 columns the detail pane appears, without a key.
  EXPECT_FALSE(term().screenText().find("Path: old") != std::string::npos);
  term().resize(120, 30);
  expectScreen("Path: old");
  term().resize(70, 20);
  EXPECT_TRUE(term().waitFor([](const std::string& s) { return s.find("Path: old") == std::string::npos; }))
      << term().lastScreen();

  // Ctrl+Z stops the program and gives the shell back; fg brings it back as it was.
  term().keys({"j", "C-z"});
  // A shell reports a job stopped by a signal as 128 plus its number, for example 148 for SIGTSTP,
  // 20 on Linux.
  std::optional<int> stopped = term().waitStatus();
  ASSERT_TRUE(stopped.has_value()) << term().lastScreen();
  EXPECT_GT(*stopped, 128);
  expectScreen("Stopped");
  term().runLine("fg");
  expectScreen("dunskip: shop.db");
  expectScreen("  + shop");
  // Had the cursor fallen back to "old", this would open that bucket and "dairy" would not appear.
  term().keys({"Enter"});
  expectScreen("    + dairy");  // the cursor was still on shop
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")), kShopDump);
}

TEST_F(Session, SeveralFilesOneAfterAnother) {
  writeDatabase(file("one.db"), shop());
  start({"one.db", "two.db"});
  expectScreen("dunskip: one.db");
  // With another file left, q closes this one and goes on to the next; after the last, leaving
  // ends the program with status 0.
  term().keys({"q"});
  expectScreen("Create Root Bucket");  // two.db is new and empty
  expectScreen("dunskip: two.db");
  term().type("b2");
  term().keys({"Enter"});
  expectScreen("  + b2");
  term().keys({"Escape"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("two.db")), "\"b2\"/\n");
}

}  // namespace
}  // namespace e2e
