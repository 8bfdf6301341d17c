#include "term/terminfo_probe.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace terminfo {

Positioning cursorPositioning(const char* type, int fd) {
  int found = 0;
  if (setupterm(type, fd, &found) != OK) return Positioning::unknownType;
  const char* cup = tigetstr("cup");
  const bool positions = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
  del_curterm(cur_term);  // newterm sets up a terminal of its own
  return positions ? Positioning::yes : Positioning::no;
}

}  // namespace terminfo
