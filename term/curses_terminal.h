// The real terminal over ncursesw: UTF-8 output, raw keyboard (Ctrl+C, Ctrl+Z, Ctrl+S
// arrive as keys), a short Esc delay, resize events. A process has at most one; while it
// is initialised the fatal-stop routine restores it before printing.
#pragma once

#include <memory>

#include "term/terminal.h"

namespace term {

class CursesTerminal : public Terminal {
 public:
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  vorp::Error init() override;
  void restore() override;
  void setOutput256() override;
  void clear(Attribute fg, Attribute bg) override;
  void setCell(int x, int y, char32_t ch, Attribute fg, Attribute bg) override;
  Size size() const override;
  vorp::Error flush() override;
  Event pollEvent() override;
  bool eventPending() override;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace term
