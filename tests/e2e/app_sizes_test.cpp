// The sizes screen with the real program: 's' lists the top-level buckets largest first
// with the file's free pages below them, Enter goes into one, q returns to the browser on
// the bucket last selected.
#include <string>

#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using Sizes = AppTest;

TEST_F(Sizes, ListsLargestFirstAndReturnsOnTheSelectedBucket) {
  Tree t;
  for (int i = 0; i < 400; i++)
    t.buckets["logs"].pairs["line" + std::to_string(1000 + i)] = std::string(80, 'l');
  for (int i = 0; i < 40; i++)
    t.buckets["logs"].buckets["old"].pairs["o" + std::to_string(100 + i)] = std::string(200, 'o');
  t.buckets["apps"].pairs = {{"alice", "admin"}};
  writeDatabase(file("sizes.db"), t);
  term(120, 30);  // wide enough for the detail pane
  start({"sizes.db"});
  expectScreen("  + apps");
  term().keys({"s"});
  expectScreen("Sizes: top level");
  expectScreen("Enter: open  h: up  n: by name  s: by size  q: back");
  expectScreen(" free pages; vorp compact gives them back)");
  const std::string screen = term().lastScreen();
  ASSERT_LT(screen.find("  logs"), screen.find("  apps")) << screen;  // the larger first
  term().keys({"k", "Enter"});  // the cursor came on apps, the browser's; up onto logs
  expectScreen("Sizes: logs");
  expectScreen("  old");
  term().keys({"q"});
  expectScreen("Path: logs → old");
  expectScreen("    + old");  // logs opened on the way
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
}

}  // namespace
}  // namespace e2e
