// What comes from outside the program: file names that hold control sequences.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using Outside = AppTest;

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
