// Waiting in full screen for the lock of a file that another process holds: the screen says
// so, q, Esc or Ctrl+C give up, and every other key typed meanwhile is dropped, so that none
// of them runs on the file once it opens.
#pragma once

#include <string>

#include "shell/style.h"
#include "term/terminal.h"

class LockWait {
 public:
  LockWait(term::Terminal& t, Style style, std::string filename);

  // For the engine's Options::KeepWaiting: shows the wait (on the first call and after a
  // resize) and reads every event that has arrived; false once a key gives up, or when
  // the terminal is gone.
  bool keepWaiting();
  // After the open, when it waited: drops what was typed since the last look.
  void dropTypeAhead();
  bool waited() const { return waited_; }

  // "Waiting for FILE: locked by another process; q or Ctrl+C gives up".
  static std::string text(const std::string& filename);

 private:
  void draw();
  // Reads every pending event; false when one gives up.
  bool takeEvents();

  term::Terminal& term_;
  Style style_;
  std::string filename_;
  bool waited_ = false;
};
