// What the end-to-end tests share: the paths of the program, of the tree dumper and of the
// demo generator, a way to build a database file through the engine, and a terminal
// running a shell in a fresh directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/app_tmux.h"
#include "tools/tree_text.h"

namespace e2e {

inline const std::string kProgram = DUNSKIP_PROGRAM;
inline const std::string kDumpTree = DUMP_TREE_PROGRAM;
inline const std::string kMakeDemoDb = MAKE_DEMO_DB_PROGRAM;

using Tree = TreeShape;

// Writes the top-level buckets of root into a new file at path.
void writeDatabase(const std::string& path, const Tree& root);

// The dumper's text of a file (the engine's key order, quoted names, two-space indents);
// "error: ..." when it could not be read.
std::string dumpFile(const std::string& path);

class AppTest : public ::testing::Test {
 protected:
  // The terminal starts on demand, so tests that need none stay fast.
  Tmux& term(int width = 80, int height = 24);
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& dir() const { return dir_.path(); }

  // Runs the program on the given arguments in the terminal.
  void start(const std::vector<std::string>& args);
  // Waits for text on the screen; fails the test (with the screen) when it does not come.
  void expectScreen(const std::string& text, std::chrono::milliseconds timeout = 5s);
  // Waits for the program to end and returns its status (-1 when it did not end).
  int exitStatus(std::chrono::milliseconds timeout = 5s);

  TempDir dir_;
  std::unique_ptr<Tmux> tmux_;
};

}  // namespace e2e
