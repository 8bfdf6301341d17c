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

// The editor is a script that shows the file on the normal screen, waits for a line, then
// runs the given shell command on it.
std::string editorScript(const std::string& path, const std::string& then) {
  std::ofstream(path) << "#!/bin/sh\nclear\necho \"editing $1\"\nread answer\n" << then << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST_F(Look, EditorGetsTheTerminalAndTheValueComesBack) {
  Tree t;
  t.buckets["shop"].pairs = {{"milk", "1"}};
  writeDatabase(file("shop.db"), t);
  std::filesystem::create_directory(file("tmp"));
  const std::string ed = editorScript(file("ed"), "printf '2 litres\\nfresh' > \"$1\"");
  term().run({"env", "TMPDIR=" + file("tmp"), "VISUAL=" + ed, kProgram, "shop.db"});
  expectScreen("  + shop");
  term().keys({"Enter", "j", "E"});
  expectScreen("editing " + file("tmp") + "/dunskip-");
  EXPECT_EQ(term().lastScreen().find("dunskip: shop.db"), std::string::npos);  // the normal screen
  term().keys({"Enter"});
  expectScreen("Pair updated!");
  expectScreen("dunskip: shop.db");
  expectScreen("    milk: 2 litres");
  EXPECT_TRUE(std::filesystem::is_empty(file("tmp")));
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")), "\"shop\"/\n  \"milk\" = \"2 litres\\nfresh\"\n");
}

TEST_F(Look, KilledEditorLeavesTheValueAndNoFile) {
  Tree t;
  t.buckets["shop"].pairs = {{"milk", "1"}};
  writeDatabase(file("shop.db"), t);
  std::filesystem::create_directory(file("tmp"));
  const std::string ed = editorScript(file("ed"), "printf changed > \"$1\"; kill -KILL $$");
  term().run({"env", "TMPDIR=" + file("tmp"), "EDITOR=" + ed, kProgram, "shop.db"});
  expectScreen("  + shop");
  term().keys({"Enter", "j", "E"});
  expectScreen("editing ");
  term().keys({"Enter"});
  expectScreen("Value unchanged: editor exited with status 137");
  EXPECT_TRUE(std::filesystem::is_empty(file("tmp")));
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")), "\"shop\"/\n  \"milk\" = \"1\"\n");
}

}  // namespace
}  // namespace e2e
