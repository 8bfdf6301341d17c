// Getting values out with the real program: the clipboard through tmux, and a value edited
// in an editor.
#include <filesystem>
#include <fstream>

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

const std::string kMilkDump = "\"shop\"/\n  \"milk\" = \"1\"\n";

// shop.db with shop/milk = 1 and the program on it, with an editor script (set as variable,
// VISUAL or EDITOR, with $TMPDIR at tmp/) that clears the normal screen, shows the file's
// name, waits for a line, then runs then on it; E has been pressed on milk and the editor
// shows.
class LookEdit : public AppTest {
 protected:
  void editMilk(const std::string& variable, const std::string& then) {
    Tree t;
    t.buckets["shop"].pairs = {{"milk", "1"}};
    std::filesystem::remove(file("shop.db"));
    writeDatabase(file("shop.db"), t);
    std::filesystem::create_directory(file("tmp"));
    const std::string ed = file("ed");
    std::ofstream(ed) << "#!/bin/sh\nclear\necho \"editing $1\"\nread answer\n" << then << "\n";
    std::filesystem::permissions(ed, std::filesystem::perms::owner_all);
    term().run({"env", "TMPDIR=" + file("tmp"), variable + "=" + ed, kProgram, "shop.db"});
    expectScreen("  + shop");
    term().keys({"Enter", "j", "E"});
    expectScreen("editing " + file("tmp") + "/dunskip-");
  }
  bool tmpEmpty() const { return std::filesystem::is_empty(file("tmp")); }
};

TEST_F(LookEdit, EditorGetsTheTerminalAndTheValueComesBack) {
  editMilk("VISUAL", "printf '2 litres\\nfresh' > \"$1\"");
  EXPECT_EQ(term().lastScreen().find("dunskip: shop.db"), std::string::npos);  // the normal screen
  term().keys({"Enter"});
  expectScreen("Pair updated!");
  expectScreen("dunskip: shop.db");
  expectScreen("    milk: 2 litres");
  EXPECT_TRUE(tmpEmpty());
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")), "\"shop\"/\n  \"milk\" = \"2 litres\\nfresh\"\n");
}

TEST_F(LookEdit, KilledEditorLeavesTheValueAndNoFile) {
  editMilk("EDITOR", "printf changed > \"$1\"; kill -KILL $$");
  term().keys({"Enter"});
  expectScreen("Value unchanged: editor exited with status 137");
  EXPECT_TRUE(tmpEmpty());
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")), kMilkDump);
}

// A hang-up or termination of the program while the editor runs waits until the editor has
// ended and the file is gone; the value stays as it was. A hang-up ends the program by the
// signal; a termination goes through the terminal library's handler, which restores the
// terminal and exits with status 1.
TEST_F(LookEdit, ProgramStoppedDuringTheEditLeavesNoFile) {
  const struct {
    std::string sig;
    int status;
  } cases[] = {{"HUP", 128 + 1}, {"TERM", 1}};
  for (const auto& [sig, status] : cases) {
    SCOPED_TRACE(sig);
    // The program is the nearest ancestor named dunskip.
    editMilk("VISUAL", "p=$PPID; while [ \"$(cat /proc/$p/comm)\" != dunskip ]; do p=$(cut -d' ' -f4 /proc/$p/stat); done\n"
                       "kill -" + sig + " $p; printf changed > \"$1\"");
    term().keys({"Enter"});
    EXPECT_EQ(exitStatus(), status) << term().lastScreen();
    EXPECT_TRUE(tmpEmpty());
    EXPECT_EQ(dumpFile(file("shop.db")), kMilkDump);
  }
}

// An editor stops its whole process group when asked to suspend: the program stops with it
// and, once continued, leaves the screen to the editor until it ends.
TEST_F(LookEdit, EditorSuspendedAndContinuedKeepsTheScreen) {
  editMilk("VISUAL", "kill -TSTP 0\necho resumed\nread answer\nprintf 2 > \"$1\"");
  term().keys({"Enter"});
  std::optional<int> stopped = term().waitStatus();
  ASSERT_TRUE(stopped.has_value()) << term().lastScreen();
  EXPECT_GT(*stopped, 128);
  expectScreen("Stopped");
  term().runLine("fg");
  expectScreen("resumed");
  EXPECT_EQ(term().lastScreen().find("dunskip: shop.db"), std::string::npos) << term().lastScreen();
  term().keys({"Enter"});
  expectScreen("Pair updated!");
  expectScreen("    milk: 2");
  EXPECT_TRUE(tmpEmpty());
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
}

}  // namespace
}  // namespace e2e
