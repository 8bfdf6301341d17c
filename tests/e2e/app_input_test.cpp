// Input that must not hurt the user's data, with the real program: raw bytes, pastes and
// escape sequences from the terminal, and exports aimed at files the program holds open.
#include <chrono>
#include <iostream>
#include <thread>

#include "tests/e2e/app_fixture.h"
#include "vorp/vorp.h"

namespace e2e {
namespace {

using Input = AppTest;

Tree shop() {
  Tree t;
  t.buckets["shop"].pairs = {{"milk", "1"}, {"eggs", "12"}};
  t.buckets["old"].pairs = {{"x", "y"}};
  return t;
}

const std::string kShopDump = "\"old\"/\n  \"x\" = \"y\"\n\"shop\"/\n  \"eggs\" = \"12\"\n  \"milk\" = \"1\"\n";

// The value of bucket/key in the file, read through the engine.
std::string valueIn(const std::string& path, const std::string& bucket, const std::string& key) {
  auto [db, err] = vorp::DB::Open(path, 0600);
  if (err) return "error: " + err.message();
  std::string value = "missing";
  (void)db->View([&](vorp::Tx& tx) -> vorp::Error {
    if (vorp::Bucket* b = tx.Bucket(vorp::Bytes::of(bucket))) {
      vorp::Bytes v = b->Get(vorp::Bytes::of(key));
      if (v.present()) value = v.str();
    }
    return {};
  });
  (void)db->Close();
  return value;
}

TEST_F(Input, InvalidBytesNeverFreezeTheKeyboard) {
  writeDatabase(file("shop.db"), shop());
  start({"shop.db"});
  expectScreen("  + old");
  term().sendBytes("ff");
  term().keys({"b"});  // still a key: the new-bucket dialog opens
  expectScreen("New Bucket: old →");
  // Each invalid or cut-off sequence yields nothing; the key after it is typed.
  term().sendBytes("e9");
  term().type("a");
  term().sendBytes("80");
  term().type("b");
  term().sendBytes("c3 28");  // a lead byte and then '('
  term().type("c");
  term().sendBytes("ed a0 80");
  term().keys({"Enter"});
  expectScreen("    + ab(c");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")),
            "\"old\"/\n  \"ab(c\"/\n  \"x\" = \"y\"\n\"shop\"/\n  \"eggs\" = \"12\"\n  \"milk\" = \"1\"\n");
}

TEST_F(Input, APasteNeverRunsAsCommands) {
  writeDatabase(file("shop.db"), shop());
  start({"shop.db"});
  expectScreen("  + old");
  term().paste("junk\nDy\nq");  // while browsing: ignored as a whole
  expectScreen("Paste ignored: open a dialog first");
  term().keys({"Enter", "j", "e"});
  expectScreen("Input new value for 'x'");
  term().keys({"C-u"});
  term().paste("first line\nDy\x1b:q\n");  // line breaks and an Esc are text here
  expectScreen("first line");
  term().keys({"Enter"});
  expectScreen("Pair updated!");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(valueIn(file("shop.db"), "old", "x"), "first line\nDy:q\n");
  EXPECT_EQ(valueIn(file("shop.db"), "shop", "eggs"), "12");
}

TEST_F(Input, EscapeSequencesAreTheirKeysAndNeverEsc) {
  writeDatabase(file("shop.db"), shop());
  start({"shop.db"});
  expectScreen("  + old");
  // Home, End (tmux, xterm, application mode), Alt+q and an unknown key: none leaves (End,
  // last, goes to the last row).
  for (const char* bytes : {"1b 5b 31 7e", "1b 5b 34 7e", "1b 5b 48", "1b 5b 46", "1b 4f 48", "1b 4f 46", "1b 71",
                            "1b 5b 39 39 7e"})
    term().sendBytes(bytes);
  term().sendBytes("1b 5b 42");  // arrow down, normal mode
  term().keys({"r"});
  expectScreen("Rename Bucket 'shop' to:");
  term().keys({"C-u"});
  term().type("ab");
  term().sendBytes("1b 5b 31 7e");  // Home: to the field's start, the dialog stays
  term().sendBytes("1b 4f 43");     // arrow right, application mode
  term().type("c");
  term().sendBytes("1b 5b 34 7e");
  term().sendBytes("1b 78");  // Alt+x
  term().keys({"Enter"});
  expectScreen("Bucket Renamed!");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")),
            "\"acb\"/\n  \"eggs\" = \"12\"\n  \"milk\" = \"1\"\n\"old\"/\n  \"x\" = \"y\"\n");
}

TEST_F(Input, ABigPasteIsStoredAtOnce) {
  writeDatabase(file("shop.db"), shop());
  start({"shop.db"});
  expectScreen("  + old");
  std::string text;
  const std::string line = "a line of pasted text, sixty-three bytes long, then a break.\n";
  while (text.size() < (3u << 20)) text += line;
  term().keys({"Enter", "j", "e"});
  expectScreen("Input new value for 'x'");
  term().keys({"C-u"});
  const auto begin = std::chrono::steady_clock::now();
  term().paste(text);
  term().keys({"Enter"});
  expectScreen("Pair updated!", 60s);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  std::cout << "[ figure   ] a " << text.size() << "-byte paste stored in " << ms.count() << " ms\n";
  RecordProperty("paste_ms", static_cast<int>(ms.count()));
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_TRUE(valueIn(file("shop.db"), "old", "x") == text);
}

TEST_F(Input, AnEnterTypedBeforeTheProgramIsReadyAccepts) {
  term().runLine("sleep 0.5; " + shellQuote(kProgram) + " new.db");
  term().type("early");  // typed while the terminal is not yet raw: Enter arrives as a line feed
  term().keys({"Enter"});
  expectScreen("  + early");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("new.db")), "\"early\"/\n");
}

TEST_F(Input, ALostTerminalEndsTheProgram) {
  writeDatabase(file("shop.db"), shop());
  // As under nohup: the hang-up signal is ignored, so only the read tells the terminal is gone.
  const std::string status = file("status");
  term().runLine("(trap '' HUP; " + shellQuote(kProgram) + " shop.db; echo $? > " + shellQuote(status) + ")");
  expectScreen("  + old");
  term().hangUp();
  for (int i = 0; i < 250 && readFile(status).empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(readFile(status), "0\n");
  EXPECT_EQ(dumpFile(file("shop.db")), kShopDump);
}

TEST_F(Input, AnExportNeverReplacesADatabaseStillOpen) {
  writeDatabase(file("a.vorp"), shop());
  writeDatabase(file("b.vorp"), shop());
  start({"a.vorp", "b.vorp"});
  expectScreen("dunskip: a.vorp");
  term().keys({"q"});  // a stays open, and locked, until the end
  expectScreen("dunskip: b.vorp");
  term().keys({"X"});
  expectScreen("Export JSON of 'old' to:");
  term().type("a.vorp");
  term().keys({"Enter"});
  expectScreen("is an open database file");
  term().keys({"X"});
  term().type("b.vorp");
  term().keys({"Enter"});
  expectScreen("Error Exporting to file b.vorp");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("a.vorp")), kShopDump);
  EXPECT_EQ(dumpFile(file("b.vorp")), kShopDump);
}

}  // namespace
}  // namespace e2e
