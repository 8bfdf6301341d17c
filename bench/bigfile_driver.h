// The browser as bench/bigfile drives it: the real screen on the in-memory terminal at
// 200 x 60, every key followed by the full redraw, as the main loop does it.
#pragma once

#include <memory>
#include <string>

#include "browser/screen.h"
#include "model/session.h"
#include "term/memory_terminal.h"
#include "vorp/vorp.h"

namespace bigfile {

inline term::Event enter() { return term::keyEvent(term::keyEnter); }

class Driver {
 public:
  ~Driver();
  // Opens the file, builds the model and draws the first screen.
  void open(const std::string& path);
  // Runs the work the screen has left for later (details still being read) to its end,
  // redrawing as the main loop would.
  void settle();
  // One key and the redraw after it.
  void press(const term::Event& key);
  size_t visibleRows() const;
  Path rowAt(size_t i) const;
  void setCursor(Path p);
  // 'e' on the cursor's pair, the field cleared, text typed, Enter.
  void editValue(const std::string& text);
  // 'X' on the cursor's item, the file name typed, Enter.
  void exportJSON(const std::string& file);
  // 'p' on the cursor's pair (a new pair beside it): key typed, Enter, value typed, Enter.
  void createPair(const std::string& key, const std::string& value);
  // 'r' on the cursor's item, the field cleared, name typed, Enter.
  void rename(const std::string& name);
  // 'D' on the cursor's item, confirmed with 'y'.
  void deleteItem();

 private:
  void type(const std::string& text);
  void redraw();

  term::MemoryTerminal t_{200, 60};
  std::unique_ptr<vorp::DB> handle_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<BrowserScreen> screen_;
};

}  // namespace bigfile
