#include "term/curses_terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "term/palette.h"

namespace term {

struct CursesTerminal::State {
  SCREEN* screen = nullptr;
  bool active = false;  // full screen now (initialised and not restored)
  bool output256 = false;
  bool colours = false;        // the terminal has at least 8 colours
  bool defaultColours = false;  // colour -1 (the terminal's default) is usable
  std::deque<Event> pending;    // events the back end makes itself
};

namespace {

// The one back end restoreActive and the exit handler restore.
CursesTerminal::State* registered = nullptr;

void restoreRegistered() {
  if (registered && registered->active) {
    registered->active = false;
    endwin();
  }
}

Key specialKey(int code) {
  switch (code) {
    case KEY_UP: return keyArrowUp;
    case KEY_DOWN: return keyArrowDown;
    case KEY_LEFT: return keyArrowLeft;
    case KEY_RIGHT: return keyArrowRight;
    case KEY_HOME: return keyHome;
    case KEY_END: return keyEnd;
    case KEY_DC: return keyDelete;
    case KEY_IC: return keyInsert;
    case KEY_PPAGE: return keyPgup;
    case KEY_NPAGE: return keyPgdn;
    case KEY_BTAB: return keyBacktab;
    case KEY_BACKSPACE: return keyBackspace2;
    case KEY_ENTER: return keyEnter;
    default: break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(12)) return keyF(code - KEY_F(1) + 1);
  return keyUnknown;
}

// A code point that does not take exactly one cell (control, combining, wide) would
// shift or break the grid; it is shown as one replacement cell instead.
wchar_t cellChar(char32_t ch) {
  const auto wc = static_cast<wchar_t>(ch);
  if (ch <= 0x10FFFF && wcwidth(wc) == 1) return wc;
  return wcwidth(L'\uFFFD') == 1 ? L'\uFFFD' : L'?';
}

// The kernel's idea of the terminal size, or {0, 0}.
Size ttySize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    return {ws.ws_col, ws.ws_row};
  return {};
}

// The wide-character interface needs a UTF-8 locale; a non-UTF-8 environment falls back
// to C.UTF-8 for character handling only (numbers and messages keep their locale).
void selectUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

void CursesTerminal::restoreActive() { restoreRegistered(); }

CursesTerminal::CursesTerminal() : state_(std::make_unique<State>()) {}

CursesTerminal::~CursesTerminal() {
  restore();
  if (registered == state_.get()) registered = nullptr;
  if (state_->screen) delscreen(state_->screen);
}

std::optional<std::string> CursesTerminal::init() {
  State& st = *state_;
  if (st.active) return {};
  if (st.screen) {
    // Back from restore() (a suspend): the library re-enters program mode on refresh.
    // The size may have changed meanwhile without a signal reaching this process.
    const Size before{COLS, LINES};
    refresh();
    const Size now = ttySize();
    if (now.width > 0 && (now.width != before.width || now.height != before.height)) {
      resize_term(now.height, now.width);
      st.pending.push_back(resizeEvent(now.width, now.height));
    }
    clearok(curscr, TRUE);
    st.active = true;
    return {};
  }
  if (registered && registered != &st)
    return std::string("terminal: already in use by another back end");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return std::string("terminal: standard input and output must be a terminal");
  selectUtf8Locale();
  st.screen = newterm(nullptr, stdout, stdin);
  if (!st.screen) {
    const char* name = std::getenv("TERM");
    return std::string(std::string("Error opening terminal: ") + (name ? name : "unknown") +
                             ".");
  }
  set_term(st.screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  if (has_colors() && start_color() == OK && COLORS >= 8) {
    st.colours = true;
    st.defaultColours = use_default_colors() == OK;
  }
  st.active = true;
  registered = &st;  // one back end per process, checked above
  // Also restored by std::exit while still in full screen.
  std::atexit(restoreRegistered);
  return {};
}

void CursesTerminal::restore() {
  if (!state_->active) return;
  state_->active = false;
  endwin();
}

void CursesTerminal::setOutput256() { state_->output256 = true; }

void CursesTerminal::clear(Attribute fg, Attribute bg) {
  const Size s = size();
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) setCell(x, y, U' ', fg, bg);
}

void CursesTerminal::setCell(int x, int y, char32_t ch, Attribute fg, Attribute bg) {
  const State& st = *state_;
  if (!st.screen) return;
  const Size s = size();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;

  attr_t attrs = A_NORMAL;
  if (fg & attrBold) attrs |= A_BOLD;
  if (fg & attrUnderline) attrs |= A_UNDERLINE;
  if ((fg | bg) & attrReverse) attrs |= A_REVERSE;

  int pair = 0;
  int f = paletteEntry(fg, st.output256);
  int b = paletteEntry(bg, st.output256);
  if (st.colours) {
    f = f < 0 ? (st.defaultColours ? -1 : COLOR_WHITE) : reduceColour(f, COLORS);
    b = b < 0 ? (st.defaultColours ? -1 : COLOR_BLACK) : reduceColour(b, COLORS);
    pair = alloc_pair(f, b);
    if (pair < 0) pair = 0;
  } else if (brightness(b, false) > brightness(f, true)) {
    attrs ^= A_REVERSE;  // no colours: show light-on-dark contrast the other way round
  }

  const wchar_t text[2] = {cellChar(ch), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, 0, &pair);
  // The bottom-right cell is stored although the cursor cannot advance past it.
  mvwadd_wch(stdscr, y, x, &cc);
}

Size CursesTerminal::size() const {
  if (!state_->screen) return {};
  int h, w;
  getmaxyx(stdscr, h, w);
  return {w, h};
}

std::optional<std::string> CursesTerminal::flush() {
  if (!state_->active) return std::string("terminal: not initialised");
  if (refresh() == ERR) return std::string("terminal: flush failed");
  return {};
}

Event CursesTerminal::pollEvent() {
  State& st = *state_;
  if (!st.pending.empty()) {
    Event e = st.pending.front();
    st.pending.pop_front();
    return e;
  }
  Event e;
  wint_t wch = 0;
  const int rc = wget_wch(stdscr, &wch);
  if (rc == ERR) {
    e.type = eventError;
  } else if (rc == KEY_CODE_YES) {
    if (wch == KEY_RESIZE) {
      e = resizeEvent(COLS, LINES);
    } else if (wch == KEY_MOUSE) {
      e.type = eventMouse;
    } else {
      e = keyEvent(specialKey(static_cast<int>(wch)));
    }
  } else if (wch <= 0x20 || wch == 0x7F) {
    e = keyEvent(static_cast<Key>(wch));
  } else {
    e = charEvent(static_cast<char32_t>(wch));
  }
  return e;
}

}  // namespace term
