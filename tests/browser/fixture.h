// The browser on an in-memory terminal over a real database in a temporary file: keys go
// in as the main loop passes them, each followed by the full redraw the loop does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "browser/screen.h"
#include "shell/job_runner.h"
#include "shell/style.h"
#include "term/memory_terminal.h"
#include "tools/tree_text.h"
#include "vorp/vorp.h"

// Failure messages show a mode or a screen index by its number.
inline void PrintTo(BrowserMode m, std::ostream* os) { *os << static_cast<int32_t>(m); }
inline void PrintTo(ScreenIndex i, std::ostream* os) { *os << static_cast<int>(i); }

namespace browser_test {

// The tree most cases start from: a (holds b with x, then k1 and k2) and c.
TreeShape sample();

// A new, empty folder under the system's temporary folder.
std::string makeTempDir(const std::string& prefix);

// The tree's visible rows, "a a/b a/b/x".
std::string rowPaths(const Tree& tree);

// A test name from a case's words: "y on a bucket" reads YOnABucket.
std::string caseName(const std::string& words);

// Names the instances of a parameterised suite after their cases' `what`.
struct CaseNames {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return caseName(info.param.what);
  }
};

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes tree into the file, loads the model and makes a fresh screen, drawn once.
  void open(const TreeShape& tree, int width = 80, int height = 24);
  // The same, then the file reopened read-only under a shared lock, as -readonly does.
  void openReadOnly(const TreeShape& tree, int width = 80, int height = 24);
  // Loads the model from the file and makes a fresh screen of that size, drawn once.
  void show(int width, int height, const FileAccess& access);
  // Opens or closes a bucket in the model, then redraws.
  void toggle(const Path& bucket);

  // One key event, then the redraw; returns the screen index the handler chose.
  ScreenIndex press(const term::Event& e);
  ScreenIndex key(term::Key k) { return press(term::keyEvent(k)); }
  ScreenIndex ch(char32_t c) { return press(term::charEvent(c)); }
  // A paste of text, then the redraw.
  void paste(const std::string& text);
  // Each byte of text as a key (the space as the space bar), then Enter.
  void typeLine(const std::string& text);
  void redraw();
  // The task the last key started, run as the main loop runs it: a step at a time while no
  // input waits, the keys typed meanwhile handled (an Esc is the task's), redrawn at the
  // loop's moments. Settling work is left to the tests that look at it.
  void runTasks();

  std::string row(int y) const { return term_->row(y); }
  // The row without trailing blanks.
  std::string trimmed(int y) const;
  std::string cursor() const { return joinPath(screen_->cursor(), "/"); }
  // What the file holds now, read through the engine.
  std::string fileTree() { return dumpTree(*handle_); }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  static std::string readFile(const std::string& path);

  std::string dir_;
  std::string path_;
  std::unique_ptr<vorp::DB> handle_;
  std::unique_ptr<Session> session_;  // made by open
  std::unique_ptr<term::MemoryTerminal> term_;
  std::unique_ptr<BrowserScreen> screen_;
  Style style_ = defaultStyle();
  JobRunner jobs_;
};

}  // namespace browser_test
