// The mouse and the new editing keys with the real program: reporting is on while it runs
// (and off once it has ended), -mouse=false leaves it off, clicks open buckets, and the
// field's editing keys make the edit that went wrong before.
#include <cstdio>
#include <string>

#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using Mouse = AppTest;

Tree shop() {
  Tree t;
  t.buckets["shop"].pairs = {{"milk", "1"}, {"lang", "en-US extra"}};
  t.buckets["old"].pairs = {{"x", "y"}};
  return t;
}

// The pane's mouse modes as tmux tracks them: clicks (1000) and their SGR encoding (1006).
std::string mouseModes(Tmux& t) { return t.display("#{mouse_standard_flag}#{mouse_sgr_flag}"); }

// A press and a release of the left button on cell (x, y) from 0, SGR-encoded.
std::string sgrClick(int x, int y) {
  std::string hex;
  for (const char final : {'M', 'm'}) {
    const std::string report =
        "\x1b[<0;" + std::to_string(x + 1) + ";" + std::to_string(y + 1) + final;
    for (const unsigned char c : report) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02x ", c);
      hex += byte;
    }
  }
  return hex;
}

TEST_F(Mouse, ReportingIsOnWhileTheProgramRunsAndClicksOpenBuckets) {
  writeDatabase(file("shop.db"), shop());
  start({"shop.db"});
  expectScreen("  + shop");
  EXPECT_EQ(mouseModes(term()), "11");
  term().sendBytes(sgrClick(4, 3));  // "  + shop" on row 3: the cursor goes there
  term().sendBytes(sgrClick(4, 3));  // on the cursor's bucket: it opens
  expectScreen("    milk: 1");
  term().sendBytes("1b 5b 3c 36 35 3b 35 3b 35 4d");  // the wheel down: three rows on
  term().keys({"e"});
  expectScreen("Input new value for 'milk'");
  term().sendBytes(sgrClick(40, 12));  // a click on the dialog neither accepts nor cancels
  term().keys({"Escape", "q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(mouseModes(term()), "00");
}

TEST_F(Mouse, MouseFalseLeavesReportingOffAndClicksToTheTerminal) {
  writeDatabase(file("shop.db"), shop());
  start({"-mouse=false", "shop.db"});
  expectScreen("  + shop");
  EXPECT_EQ(mouseModes(term()), "00");
  term().keys({"j", "Enter"});
  expectScreen("    milk: 1");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(mouseModes(term()), "00");
}

// "en-US extra" into "nb-NO" with Ctrl+E, Ctrl+W, Ctrl+A, Ctrl+K, Home, Delete and End.
TEST_F(Mouse, FieldEditingKeysMakeTheEditMeant) {
  writeDatabase(file("shop.db"), shop());
  start({"shop.db"});
  expectScreen("  + shop");
  term().keys({"j", "Enter", "j", "e"});
  expectScreen("Input new value for 'lang'");
  term().keys({"C-e", "C-w", "BSpace"});                   // "en-US"
  term().keys({"C-a", "Right", "Right", "Right", "C-k"});  // "en-"
  term().type("NO");
  term().keys({"Home", "DC", "DC"});  // "-NO"
  term().type("nb");
  term().keys({"End"});
  term().type("!");
  term().keys({"BSpace", "Enter"});
  expectScreen("Pair updated!");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")),
            "\"old\"/\n  \"x\" = \"y\"\n\"shop\"/\n  \"lang\" = \"nb-NO\"\n  \"milk\" = \"1\"\n");
}

}  // namespace
}  // namespace e2e
