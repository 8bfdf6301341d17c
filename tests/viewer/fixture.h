// The value viewer on an in-memory terminal over a tree built by hand: one bucket "b"
// holding the pair "k" with the value under test. Keys go in as the main loop passes them,
// each followed by the full redraw; settle() runs the pending work (line count, find) to
// its end, as the main loop does while no key waits.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/style.h"
#include "term/memory_terminal.h"
#include "viewer/viewer_screen.h"

namespace viewer_test {

class Viewer {
 public:
  // searchText: the browser's last, which the viewer's find starts with.
  Viewer(std::string value, int width, int height, std::string searchText = {});

  viewer::ViewerScreen& screen() { return *screen_; }
  term::MemoryTerminal& term() { return term_; }
  ScreenIndex press(const term::Event& e);
  ScreenIndex ch(char32_t c) { return press(term::charEvent(c)); }
  ScreenIndex key(term::Key k) { return press(term::keyEvent(k)); }
  // A mouse event, then the redraw; whether the screen used it.
  bool mouse(term::MouseButton button);
  // '/', the text in place of the last one, Enter; then the find runs to its end.
  void find(const std::string& text);
  void settle();
  void redraw();
  // The row without trailing blanks.
  std::string trimmed(int y) const;

 private:
  term::MemoryTerminal term_;
  std::shared_ptr<Tree> tree_;
  std::unique_ptr<viewer::ViewerScreen> screen_;
};

}  // namespace viewer_test
