// The command line and the start-up failures of the real program.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "tests/e2e/app_fixture.h"
#include "vorp/version.h"

namespace e2e {
namespace {

const std::string kUsage =
    "Usage: dunskip [OPTIONS] <filename(s)>\n"
    "Options:\n"
    "  -readonly\n"
    "    \tOpen the files read-only, under a shared lock\n"
    "  -timeout duration\n"
    "    \tDB file open timeout (default 1s)\n"
    "  -mouse\n"
    "    \tTake the mouse's wheel and clicks; false leaves them to the terminal (default true)\n"
    "  -version\n"
    "    \tPrint the program's name and version, then end\n";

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
