/*
 * Ties the engine, the tree dumper and one lazily started terminal into test helpers that report
 * failures through gtest. start types a command into the terminal's shell; expectScreen and
 * exitStatus then poll that terminal.
 */
#include "tests/e2e/app_fixture.h"

#include "vorp/vorp.h"

namespace e2e {

void writeDatabase(const std::string& path, const Tree& root) {
  auto [db, err] = vorp::DB::Open(path, 0600);
  ASSERT_FALSE(err) << err.message();
  err = writeTree(*db, root);
  ASSERT_FALSE(err) << err.message();
  ASSERT_FALSE(db->Close());
}

std::string dumpFile(const std::string& path) {
  Output o = runProgram({kDumpTree, path});
  return o.status == 0 ? o.out : "error: " + o.err;
}

// Only the first call sets the size: a test that needs 120 columns calls term(120, 30) before
// start, whose own term() would otherwise settle it at 80 by 24.
Tmux& AppTest::term(int width, int height) {
  if (!tmux_) tmux_ = std::make_unique<Tmux>(width, height, dir_.path());
  return *tmux_;
}

void AppTest::start(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kProgram};
  argv.insert(argv.end(), args.begin(), args.end());
  term().run(argv);
}

void AppTest::expectScreen(const std::string& text, std::chrono::milliseconds timeout) {
  bool seen = term().waitForText(text, timeout);
  EXPECT_TRUE(seen) << "not on screen: " << text << "\n--- screen ---\n" << term().lastScreen();
}

int AppTest::exitStatus(std::chrono::milliseconds timeout) {
  std::optional<int> s = term().waitStatus(timeout);
  EXPECT_TRUE(s.has_value()) << "the program did not end\n--- screen ---\n" << term().lastScreen();
  return s.value_or(-1);
}

}  // namespace e2e
