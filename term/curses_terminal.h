// The real terminal over ncursesw: UTF-8 output, raw keyboard (Ctrl+C, Ctrl+Z, Ctrl+S
// arrive as keys), bracketed paste, mouse reports, resize events. The keyboard is read
// directly, everything available in one read, and decoded by an InputDecoder; the library
// only draws. A process has at most one; while it is initialised, restoreActive (which the
// program hands to its fatal-stop routine) and the exit handler restore it, and on the
// signals the library handles itself (SIGINT, SIGTERM, SIGTSTP) bracketed paste and mouse
// reporting are switched off before the library's handler runs.
#pragma once

#include <memory>

#include "term/terminal.h"

namespace term {

struct CursesOptions {
  // Clicks and the wheel are reported (press and release, SGR encoding where the terminal
  // has it) while in full screen; off, the terminal's own selection works as without the
  // program.
  bool mouse = true;
  // Off (NO_COLOR), nothing is coloured: the terminal's own colours, and contrast (the
  // cursor row, titles) as reverse video.
  bool colours = true;
};

class CursesTerminal : public Terminal {
 public:
  explicit CursesTerminal(CursesOptions options = {});
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  vorp::Error init() override;
  void restore() override;
  void setOutput256() override;
  void clear(Attribute fg, Attribute bg) override;
  void setCell(int x, int y, char32_t ch, Attribute fg, Attribute bg) override;
  // A run's colours are worked out once, not a cell at a time.
  int setCells(int x, int y, std::u32string_view chars, Attribute fg, Attribute bg) override;
  Size size() const override;
  vorp::Error flush() override;
  Event pollEvent() override;
  // Bytes read that may still begin a longer key (a lone Esc) are first given the rest of
  // the escape delay (at most that long a wait), so a typed Esc counts as pending.
  bool eventPending() override;
  vorp::Error setClipboard(std::string_view bytes) override;

  // Restores whichever back end is initialised; harmless when none is. Safe to call from
  // a fatal stop on any thread of the program.
  static void restoreActive();
  // The same from a signal handler, with async-signal-safe calls only: writes bytes worked
  // out at init and sets the keyboard's modes back. The library's state is left as it is,
  // so the process must end after it.
  static void restoreFromSignal();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace term
