// Getting values out with the real program: the clipboard through tmux, and a value edited
// in an editor.
#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using Look = AppTest;

TEST_F(Look, CopiedValueLandsInTmuxsPasteBuffer) {
  Tree t;
  t.buckets["shop"].pairs = {{"note", "caf\xC3\xA9 \"two\"\nlines"}};
  writeDatabase(file("shop.db"), t);
  start({"shop.db"});
  expectScreen("  + shop");
  term().keys({"Enter", "j", "y"});
  expectScreen("Copied 17 bytes");
  EXPECT_EQ(term().pasteBuffer(), "caf\xC3\xA9 \"two\"\nlines");
  term().keys({"Y"});
  expectScreen("Copied 13 bytes");
  EXPECT_EQ(term().pasteBuffer(), "shop → note");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
}

}  // namespace
}  // namespace e2e
