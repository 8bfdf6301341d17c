// The command line and the start-up failures of the real program.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/app/usage_text.h"
#include "tests/e2e/app_fixture.h"
#include "vorp/version.h"

namespace e2e {
namespace {

using app_test::kUsage;

using CommandLine = AppTest;

// Usage errors end before the terminal is touched, so they run without one.
TEST_F(CommandLine, UsageErrorsEndWithStatus2AndTheUsageOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{}, ""},
      {{"-x", "a.db"}, "flag provided but not defined: -x\n"},
      {{"--timeout", "soon", "a.db"}, "invalid value \"soon\" for flag -timeout: parse error\n"},
      {{"-timeout=5", "a.db"}, "invalid value \"5\" for flag -timeout: parse error\n"},
      {{"-h"}, ""},
      {{"-timeout", "2s"}, ""},  // options but no file
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Output o = runProgram(argv);
    EXPECT_EQ(o.status, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(o.err, c.line + kUsage) << testing::PrintToString(c.args);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_FALSE(std::ifstream(file("a.db")).good());
}

// The name and version on standard output, status 0, before the terminal or any file.
TEST_F(CommandLine, VersionIsPrintedAndNothingElseHappens) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-version"}, {"--version", "a.db"}}) {
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    Output o = runProgram(argv, "", dir());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "dunskip " + std::string(vorp::Version()) + "\n");
    EXPECT_EQ(o.err, "");
  }
  EXPECT_FALSE(std::ifstream(file("a.db")).good());
}

// The project's small programs take no option for a file name: help is an answer, anything
// else that looks like an option an error, and neither creates a file.
TEST_F(CommandLine, ToolsTreatAnUnknownOptionAsAnError) {
  struct Case {
    std::string program;
    std::string arg;
    int status;
    std::string outStart, errStart;
  } cases[] = {
      {kMakeDemoDb, "--help", 0, "Usage: make_demo_db FILE\n", ""},
      {kMakeDemoDb, "-h", 0, "Usage: make_demo_db FILE\n", ""},
      {kMakeDemoDb, "--bogus", 2, "",
       "flag provided but not defined: -bogus\nUsage: make_demo_db FILE\n"},
      {kDumpTree, "--help", 0, "Usage: dump_tree FILE\n", ""},
      {kDumpTree, "-x", 2, "", "flag provided but not defined: -x\nUsage: dump_tree FILE\n"},
  };
  for (const Case& c : cases) {
    Output o = runProgram({c.program, c.arg}, "", dir());
    EXPECT_EQ(o.status, c.status) << c.program << " " << c.arg;
    EXPECT_EQ(o.out.substr(0, c.outStart.size()), c.outStart) << c.program << " " << c.arg;
    EXPECT_EQ(o.err.substr(0, c.errStart.size()), c.errStart) << c.program << " " << c.arg;
    EXPECT_FALSE(std::ifstream(file(c.arg)).good()) << c.program << " " << c.arg;
  }
  // After "--" a name is a name.
  Output o = runProgram({kMakeDemoDb, "--", "-demo.db"}, "", dir());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(dumpFile(file("-demo.db")).find("customers"), std::string::npos);
}

TEST_F(CommandLine, TerminalFailureEndsWithStatus2BeforeAnyFileIsOpened) {
  Output o = runProgram({kProgram, file("a.db")});  // standard input and output are pipes
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err, "");
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(std::ifstream(file("a.db")).good());
}

// A terminal that cannot position the cursor is refused with a message before anything is
// drawn (no full screen, the shell's screen as it was) and before any file is created.
TEST_F(CommandLine, TerminalThatCannotPositionTheCursorIsRefused) {
  struct Case {
    std::string assignment;
    std::string message;
  } cases[] = {
      {"TERM=dumb",
       "terminal: TERM=dumb cannot position the cursor; a full-screen terminal is needed\n"},
      {"TERM=no-such-terminal",
       "terminal: TERM=no-such-terminal is not a known terminal type; a full-screen terminal is "
       "needed\n"},
      {"TERM=", "terminal: TERM is not set; a full-screen terminal is needed\n"},
  };
  for (const Case& c : cases) {
    term().runLine("clear; " + c.assignment + " " + shellQuote(kProgram) + " a.db 2>err.txt");
    EXPECT_EQ(exitStatus(), 2) << c.assignment;
    EXPECT_EQ(readFile(file("err.txt")), c.message);
    EXPECT_EQ(term().display("#{alternate_on}"), "0") << c.assignment;
    // The screen cleared before the program holds the next prompt alone: it wrote nothing.
    std::vector<std::string> rows = term().screen();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    EXPECT_EQ(rows, std::vector<std::string>{"$"}) << term().screenText();
    EXPECT_FALSE(std::ifstream(file("a.db")).good()) << c.assignment;
  }
}

// True when the pane's escape sequences select a colour (a foreground or background other
// than the default).
bool showsColour(const std::string& styled) {
  static const std::regex colour(
      "\\x1b\\[([0-9;]*;)?(3[0-7]|4[0-7]|9[0-7]|10[0-7]|38|48)(;[0-9;]*)?m");
  return std::regex_search(styled, colour);
}

// NO_COLOR with a value: nothing coloured, the cursor row and the title in reverse video;
// empty, it asks for nothing and the colours stay.
TEST_F(CommandLine, NoColorDrawsWithTheTerminalsOwnColours) {
  writeDatabase(file("a.db"), {{}, {{"shop", {}}, {"tools", {}}}});
  for (const std::string value : {"1", ""}) {
    term().run({"env", "NO_COLOR=" + value, kProgram, "a.db"});
    expectScreen("  + tools");
    const std::string styled = term().styledScreenText();
    if (value.empty()) {
      EXPECT_TRUE(showsColour(styled)) << styled;
    } else {
      EXPECT_FALSE(showsColour(styled)) << styled;
      std::vector<std::string> rows;
      std::istringstream lines(styled);
      for (std::string row; std::getline(lines, row);) rows.push_back(row);
      ASSERT_GE(rows.size(), 4u);
      EXPECT_NE(rows[0].find("\x1b[7m"), std::string::npos) << rows[0];  // the title
      EXPECT_NE(rows[2].find("\x1b[7m"), std::string::npos) << rows[2];  // the cursor row
      EXPECT_EQ(rows[3].find("\x1b[7m"), std::string::npos) << rows[3];  // a row without the cursor
    }
    term().keys({"q"});
    EXPECT_EQ(exitStatus(), 0);
  }
}

TEST_F(CommandLine, LockedFileEndsWithStatus1AfterTheTimeout) {
  writeDatabase(file("held.db"), {});
  int fd = ::open(file("held.db").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  term();
  auto began = std::chrono::steady_clock::now();
  start({"-timeout", "400ms", "held.db", "next.db"});  // the file after it is never opened
  EXPECT_EQ(exitStatus(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 400ms);
  expectScreen("File held.db is locked. Make sure it's not used by another app and try again");
  ::close(fd);
  EXPECT_FALSE(std::ifstream(file("next.db")).good());
}

// Waiting without limit for a lock held elsewhere: the screen says so, and q, Ctrl+C or
// Esc give up as the time-out does.
TEST_F(CommandLine, ABlockedOpenIsGivenUpWithQCtrlCOrEsc) {
  writeDatabase(file("held.db"), {});
  int fd = ::open(file("held.db").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  for (const std::string key : {"q", "C-c", "Escape"}) {
    SCOPED_TRACE(key);
    tmux_.reset();  // a fresh screen: the last round's message stays on the old one
    start({"-timeout", "0", "held.db", "next.db"});
    expectScreen("Waiting for held.db: locked by another process; q or Ctrl+C gives up");
    term().keys({key});
    EXPECT_EQ(exitStatus(), 1);
    expectScreen("File held.db is locked. Make sure it's not used by another app and try again");
  }
  ::close(fd);
  EXPECT_FALSE(std::ifstream(file("next.db")).good());
}

// What is typed while the open waits is dropped: a delete and its confirmation never reach
// the file once the lock is free.
TEST_F(CommandLine, KeysTypedDuringTheWaitAreNotRunOnceTheFileOpens) {
  writeDatabase(file("held.db"), {{}, {{"keep", {{{"k", "v"}}, {}}}}});
  const std::string before = dumpFile(file("held.db"));
  // Not inherited by the terminal's server, which would hold the lock on after the close.
  int fd = ::open(file("held.db").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  start({"-timeout", "0", "held.db"});
  expectScreen("Waiting for held.db: locked by another process; q or Ctrl+C gives up");
  term().keys({"D", "y", "j", "D", "y"});
  ::close(fd);
  expectScreen("dunskip: held.db");
  expectScreen("+ keep");
  EXPECT_EQ(term().screenText().find("Delete"), std::string::npos) << term().screenText();
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("held.db")), before);
}

TEST_F(CommandLine, SameFileTwiceRunsIntoItsOwnLock) {
  writeDatabase(file("a.db"), {{}, {{"b", {}}}});
  start({"--timeout=200ms", "a.db", "a.db"});
  expectScreen("dunskip: a.db");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 1);
  expectScreen("File a.db is locked. Make sure it's not used by another app and try again");
}

TEST_F(CommandLine, InvalidFileAloneEndsWithStatus111) {
  std::ofstream(file("junk.db")) << std::string(8192, 'x');
  start({"junk.db"});
  EXPECT_EQ(exitStatus(), 111);
  expectScreen("Error reading file: \"");
  // The message is the engine's, double-quoted, and the file is left as it was.
  EXPECT_EQ(readFile(file("junk.db")), std::string(8192, 'x'));
}

TEST_F(CommandLine, InvalidFileAmongSeveralShowsInvalidDbThenGoesOn) {
  std::ofstream(file("junk.db")) << std::string(8192, 'x');
  writeDatabase(file("good.db"), {{}, {{"fruit", {}}}});
  start({"junk.db", "good.db"});
  expectScreen("Invalid DB. Press 'q' to quit, '?' for help");
  expectScreen("dunskip: junk.db");
  term().keys({"?"});
  expectScreen("Press any key to return to browser");
  term().keys({"j"});
  expectScreen("Invalid DB. Press 'q' to quit, '?' for help");
  term().keys({"q"});
  expectScreen("+ fruit");
  expectScreen("dunskip: good.db");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
}

TEST_F(CommandLine, MissingFileIsCreatedEmptyWithOwnerOnlyPermissions) {
  start({"fresh.db"});
  expectScreen("Create Root Bucket");
  term().keys({"Escape"});  // leaving the forced first-bucket dialog leaves the file
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("fresh.db")), "");
  EXPECT_EQ(runProgram({"stat", "-c", "%a", file("fresh.db")}).out, "600\n");
}

}  // namespace
}  // namespace e2e
