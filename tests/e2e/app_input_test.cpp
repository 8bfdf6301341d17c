// Input that must not hurt the user's data, with the real program: raw bytes, pastes and
// escape sequences from the terminal, and exports aimed at files the program holds open.
#include "tests/e2e/app_fixture.h"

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
