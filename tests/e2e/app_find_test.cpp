// Finding with the real program: a search through closed buckets, 'n' round the end of the
// file, a text that is nowhere, and go-to by key and by path. The file is only read.
#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using Finding = AppTest;

TEST_F(Finding, SearchNextNotFoundAndGoTo) {
  Tree t;
  t.buckets["shop"].pairs = {{"milk", "1"}, {"eggs", "12"}};
  t.buckets["shop"].buckets["dairy"].pairs = {{"cheese", "hard"}};
  t.buckets["old"].pairs = {{"x", "Cheese board"}};
  writeDatabase(file("shop.db"), t);
  const std::string before = dumpFile(file("shop.db"));
  term(120, 30);  // wide: the detail pane names the cursor's item
  start({"shop.db"});
  expectScreen("  + shop");

  term().keys({"/"});
  expectScreen("Find:");
  term().type("chee");  // no upper-case letter: case is ignored
  term().keys({"Enter"});
  expectScreen("Found in value");
  expectScreen("Path: old → x");
  expectScreen("    x: Cheese board");

  term().keys({"n"});  // through the closed buckets
  expectScreen("Found in key");
  expectScreen("Path: shop → dairy → cheese");
  expectScreen("  - shop");
  expectScreen("    - dairy");
  expectScreen("      cheese: hard");
  term().keys({"n"});
  expectScreen("Search wrapped");
  expectScreen("Path: old → x");

  term().keys({"/", "C-u"});
  term().type("CHEE");  // with one the case counts
  term().keys({"Enter"});
  expectScreen("Not found: CHEE");

  term().keys({"g", ":"});
  expectScreen("Go to:");
  term().type("shop → f");
  term().keys({"Enter"});
  expectScreen("Path: shop → milk");
  term().keys({"?"});
  expectScreen("next/prev");
  term().keys({"q"});
  expectScreen("  - shop");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")), before);
}

}  // namespace
}  // namespace e2e
