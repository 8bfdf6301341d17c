// What comes from outside the program: a file another process truncates while it is open,
// and file names that hold control sequences.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using Outside = AppTest;

// The pane's modes the program changes: alternate screen, cursor shown, keypad mode.
const std::string kPaneModes = "#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}";
const std::string kModesOfAShell = "0 1 0";

TEST_F(Outside, FileTruncatedWhileOpenEndsWithTheMessageAndTheTerminalRestored) {
  Tree t;
  for (int i = 0; i < 3000; i++)
    t.buckets["big"].pairs["key" + std::to_string(i)] = std::string(200, 'v');
  writeDatabase(file("big.db"), t);
  term().runLine("stty -g > before");
  ASSERT_TRUE(term().waitStatus());
  start({"big.db"});
  expectScreen("  + big");
  ASSERT_EQ(term().display(kPaneModes).substr(0, 1), "1");
  // The lock is advisory: truncate takes no notice of it.
  ASSERT_EQ(::truncate(file("big.db").c_str(), 8192), 0);
  term().keys({"Enter"});  // one key: what follows would go to the shell
  EXPECT_EQ(exitStatus(), 70);
  expectScreen("big.db was truncated or changed by another process while open");
  EXPECT_EQ(term().display(kPaneModes), kModesOfAShell);
  term().runLine("stty -g > after");
  ASSERT_TRUE(term().waitStatus());
  EXPECT_EQ(readFile(file("after")), readFile(file("before")));  // cooked again, echo on
}

// A name with an OSC sequence that would set the window title: drawn in the header and
// written in the lock message, it never reaches the terminal as a sequence.
TEST_F(Outside, NameWithAControlSequenceIsShownQuoted) {
  const std::string name = "t\x1b]0;hacked\x07.db";
  writeDatabase(file(name), {{}, {{"b", {}}}});
  const std::string title = term(120, 24).display("#{pane_title}");
  const std::string named = "\"$(printf 't\\033]0;hacked\\007.db')\"";  // typed as ASCII
  term().runLine(kProgram + " " + named);
  expectScreen("dunskip: t");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  int fd = ::open(file(name).c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  term().runLine(kProgram + " -timeout 100ms " + named);
  EXPECT_EQ(exitStatus(), 1);
  expectScreen(
      "File \"t\\x1b]0;hacked\\a.db\" is locked. Make sure it's not used by another app and try "
      "again");
  ::close(fd);
  EXPECT_EQ(term().display("#{pane_title}"), title);
}

}  // namespace
}  // namespace e2e
