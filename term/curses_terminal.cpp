#include "term/curses_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "base/quote.h"
#include "term/cell_width.h"
#include "term/input_decoder.h"
#include "term/osc52.h"
#include "term/palette.h"
#include "term/terminfo_probe.h"

namespace term {

// The signals on which the library restores the terminal (and, for SIGTSTP, stops and
// resumes) through handlers of its own.
inline constexpr std::array<int, 3> kLibrarySignals = {SIGINT, SIGTERM, SIGTSTP};

struct CursesTerminal::State {
  SCREEN* screen = nullptr;
  std::atomic<bool> active = false;  // full screen now (initialised and not restored); read by signal handlers
  bool output256 = false;
  bool colours = false;         // the terminal has at least 8 colours, and they are wanted
  bool noColour = false;        // nothing is to be coloured (CursesOptions::colours off)
  bool defaultColours = false;  // colour -1 (the terminal's default) is usable
  std::deque<Event> pending;    // events the back end makes itself
  InputDecoder decoder;         // the keyboard's bytes, read as they come
  int resizes = -1;             // signalfd of SIGWINCH, blocked while in full screen
  bool closed = false;          // the terminal is gone: end of input or a read error
  std::chrono::steady_clock::time_point lastRead{};  // when keyboard bytes came last
  // The library's handlers, which ours hand over to; SIG_DFL where there was none.
  std::array<struct sigaction, kLibrarySignals.size()> libraryHandlers{};
  // What leaving full screen from a signal handler takes, worked out in advance: the bytes
  // that leave the modes the library and this back end set, and the keyboard modes from
  // before entering full screen.
  std::string leaveBytes;
  // The modes of this back end (bracketed paste, and mouse reporting when asked for): the
  // bytes that switch them on when entering full screen and off when leaving it.
  std::string modesOn;
  std::string modesOff;
  termios shellModes{};
  bool haveShellModes = false;
};

namespace {

// The one back end restoreActive and the exit handler restore.
CursesTerminal::State* registered = nullptr;

// How long the bytes of one escape sequence may take to arrive, and how long a paste may
// stall before what came of it is taken as the whole paste.
constexpr int kEscapeDelayMs = 25;
constexpr int kPasteStallMs = 2000;

// Pasted text comes wrapped in markers (and never as keys) while this mode is on.
constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";
// Presses and releases of the buttons and the wheel are reported (1000), in the SGR
// encoding where the terminal has it (1006), without motion; Shift+drag still selects.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

void writeTerminal(std::string_view s) {
  (void)!::write(STDOUT_FILENO, s.data(), s.size());  // nothing to do when the terminal is gone
}

// SIGWINCH is taken from a signalfd while in full screen; outside (suspended, or running
// another program) it has its usual disposition.
void blockResizeSignal(bool block) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGWINCH);
  (void)sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Leaves full screen: the keyboard back to normal, pastes no longer bracketed, no mouse
// reports.
void leaveFullScreen(CursesTerminal::State& st) {
  st.active = false;
  endwin();
  writeTerminal(st.modesOff);
  blockResizeSignal(false);
}

void enterFullScreen(CursesTerminal::State& st) {
  blockResizeSignal(true);
  writeTerminal(st.modesOn);
  st.active = true;
}

void restoreRegistered() {
  if (registered && registered->active) leaveFullScreen(*registered);
}

// A terminfo string of this terminal, or nothing.
std::string_view capability(const char* name) {
  const char* s = tigetstr(name);
  return s && s != reinterpret_cast<const char*>(-1) ? std::string_view(s) : std::string_view();
}

// What endwin would send, for restoreFromSignal: attributes off, the cursor shown, the
// keypad's normal mode, the normal screen; and this back end's modes off.
std::string leaveSequence(const CursesTerminal::State& st) {
  std::string s;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) s += capability(name);
  s += st.modesOff;
  return s;
}

// Switches bracketed paste and the mouse off before the library's handler restores the
// rest of the terminal (and on again when it resumes from a stop). Only write() is called
// here, on bytes worked out before the handler was installed.
void onLibrarySignal(int signo, siginfo_t* info, void* context) {
  CursesTerminal::State* st = registered;
  if (!st) return;
  size_t i = 0;
  while (i < kLibrarySignals.size() && kLibrarySignals[i] != signo) ++i;
  if (i == kLibrarySignals.size()) return;
  const bool wasActive = st->active;
  if (wasActive) writeTerminal(st->modesOff);
  const struct sigaction& library = st->libraryHandlers[i];
  if (library.sa_flags & SA_SIGINFO)
    library.sa_sigaction(signo, info, context);
  else
    library.sa_handler(signo);
  if (wasActive && st->active) writeTerminal(st->modesOn);
}

bool isHandler(const struct sigaction& a) {
  return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction != nullptr : a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN;
}

// Puts onLibrarySignal in front of each handler the library installed; a signal it left
// alone (ignored, or default) keeps its disposition.
void chainLibraryHandlers(CursesTerminal::State& st) {
  for (size_t i = 0; i < kLibrarySignals.size(); ++i) {
    struct sigaction current{};
    if (sigaction(kLibrarySignals[i], nullptr, &current) != 0 || !isHandler(current)) continue;
    st.libraryHandlers[i] = current;
    struct sigaction ours = current;
    ours.sa_flags |= SA_SIGINFO;
    ours.sa_sigaction = onLibrarySignal;
    (void)sigaction(kLibrarySignals[i], &ours, nullptr);
  }
}

wchar_t replacement() { return wcwidth(L'\uFFFD') == 1 ? L'\uFFFD' : L'?'; }

// What goes into the cell(s) a code point takes by cellWidth. One that would take another
// number of cells on this terminal (control, combining, or a two-cell character the C
// library sees otherwise) would shift or break the grid; it is shown as a replacement.
wchar_t cellChar(char32_t ch) {
  const auto wc = static_cast<wchar_t>(ch);
  if (ch >= 0x20 && ch < 0x7F) return wc;  // printable ASCII is one cell everywhere: no look-up
  if (ch <= 0x10FFFF && wcwidth(wc) == cellWidth(ch)) return wc;
  return replacement();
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

// A terminal that cannot position the cursor (TERM=dumb, a type terminfo does not know, no
// TERM at all) cannot show a full screen. Asked of terminfo alone, before the library
// writes anything to the terminal, so that a refused terminal is left exactly as it was.
vorp::Error refuseLineTerminal() {
  const char* type = std::getenv("TERM");
  std::string why;
  if (!type || !*type) {
    why = "TERM is not set";
  } else {
    const std::string shown = "TERM=" + base::quoteIfUnprintable(type);
    switch (terminfo::cursorPositioning(type, STDOUT_FILENO)) {
      case terminfo::Positioning::yes: return {};
      case terminfo::Positioning::no: why = shown + " cannot position the cursor"; break;
      case terminfo::Positioning::unknownType: why = shown + " is not a known terminal type"; break;
    }
  }
  return vorp::Error::make(vorp::ErrorKind::invalidArgument,
                           "terminal: " + why + "; a full-screen terminal is needed");
}

// Output before init (or after restore) is the caller's mistake.
vorp::Error notInitialised() {
  return vorp::Error::make(vorp::ErrorKind::invalidArgument, "terminal: not initialised");
}

}  // namespace

void CursesTerminal::restoreActive() { restoreRegistered(); }

void CursesTerminal::restoreFromSignal() {
  State* st = registered;
  if (!st || !st->active.exchange(false)) return;
  writeTerminal(st->leaveBytes);
  if (st->haveShellModes) (void)tcsetattr(STDIN_FILENO, TCSADRAIN, &st->shellModes);
}

CursesTerminal::CursesTerminal(CursesOptions options) : state_(std::make_unique<State>()) {
  state_->noColour = !options.colours;
  state_->modesOn = std::string(kBracketedPasteOn) + std::string(options.mouse ? kMouseOn : "");
  state_->modesOff = std::string(options.mouse ? kMouseOff : "") + std::string(kBracketedPasteOff);
}

CursesTerminal::~CursesTerminal() {
  restore();
  if (registered == state_.get()) {
    for (size_t i = 0; i < kLibrarySignals.size(); ++i)
      if (isHandler(state_->libraryHandlers[i])) (void)sigaction(kLibrarySignals[i], &state_->libraryHandlers[i], nullptr);
    registered = nullptr;
  }
  if (state_->screen) delscreen(state_->screen);
  if (state_->resizes >= 0) ::close(state_->resizes);
}

vorp::Error CursesTerminal::init() {
  State& st = *state_;
  if (st.active) return {};
  st.haveShellModes = tcgetattr(STDIN_FILENO, &st.shellModes) == 0;  // the shell's, before ours
  if (st.screen) {
    // Back from restore() (a suspend): the library re-enters program mode on refresh. The
    // size may have changed meanwhile (its signal went elsewhere while the process was
    // stopped); the library learns it first, so that it never paints at the old size.
    const Size before{COLS, LINES};
    const Size now = ttySize();
    if (now.width > 0 && (now.width != before.width || now.height != before.height)) {
      resize_term(now.height, now.width);
      st.pending.push_back(resizeEvent(now.width, now.height));
    }
    clearok(curscr, TRUE);
    refresh();
    enterFullScreen(st);
    return {};
  }
  if (registered && registered != &st)
    return vorp::Error::make(vorp::ErrorKind::invalidArgument,
                             "terminal: already in use by another back end");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return vorp::Error::make(vorp::ErrorKind::invalidArgument,
                             "terminal: standard input and output must be a terminal");
  if (vorp::Error err = refuseLineTerminal()) return err;
  selectUtf8Locale();
  st.screen = newterm(nullptr, stdout, stdin);
  if (!st.screen) {
    const char* name = std::getenv("TERM");
    return vorp::Error::make(std::string("Error opening terminal: ") + (name ? name : "unknown") +
                             ".");
  }
  set_term(st.screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // the library never reads the keyboard: the decoder does
  curs_set(0);
  st.leaveBytes = leaveSequence(st);
  if (!st.noColour && has_colors() && start_color() == OK && COLORS >= 8) {
    st.colours = true;
    st.defaultColours = use_default_colors() == OK;
  }
  sigset_t winch;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  st.resizes = signalfd(-1, &winch, SFD_NONBLOCK | SFD_CLOEXEC);
  enterFullScreen(st);
  registered = &st;  // one back end per process, checked above
  chainLibraryHandlers(st);
  // Also restored by std::exit while still in full screen.
  std::atexit(restoreRegistered);
  return {};
}

void CursesTerminal::restore() {
  if (state_->active) leaveFullScreen(*state_);
}

void CursesTerminal::setOutput256() { state_->output256 = true; }


namespace {

// What a cell's colours become on this terminal: attributes and a colour pair. The same for
// every cell of one run, so a run asks once.
struct CellLook {
  attr_t attrs = A_NORMAL;
  int pair = 0;
};

CellLook lookOf(const CursesTerminal::State& st, Attribute fg, Attribute bg) {
  CellLook look;
  if (fg & attrBold) look.attrs |= A_BOLD;
  if (fg & attrUnderline) look.attrs |= A_UNDERLINE;
  if (st.colours) {
    if ((fg | bg) & attrReverse) look.attrs |= A_REVERSE;
    int f = paletteEntry(fg, st.output256);
    int b = paletteEntry(bg, st.output256);
    f = f < 0 ? (st.defaultColours ? -1 : COLOR_WHITE) : reduceColour(f, COLORS);
    b = b < 0 ? (st.defaultColours ? -1 : COLOR_BLACK) : reduceColour(b, COLORS);
    look.pair = alloc_pair(f, b);
    if (look.pair < 0) look.pair = 0;
  } else if (reverseWithoutColour(fg, bg, st.output256)) {
    look.attrs |= A_REVERSE;  // the terminal's own colours, contrast as reverse video
  }
  return look;
}

// One code point at (x, y), which lies on the grid of size s.
void putCell(int x, int y, char32_t ch, CellLook look, Size s) {
  const bool wide = cellWidth(ch) == 2;
  const wchar_t wc = wide && x + 1 >= s.width ? L' ' : cellChar(ch);  // no room for both halves
  const wchar_t text[2] = {wc, L'\0'};
  cchar_t cc;
  setcchar(&cc, text, look.attrs, 0, &look.pair);
  // The bottom-right cell is stored although the cursor cannot advance past it.
  mvwadd_wch(stdscr, y, x, &cc);
  if (wide && wcwidth(wc) == 1 && x + 1 < s.width) {
    // A replacement fills only the first of the two cells the layout gave the character.
    const wchar_t space[2] = {L' ', L'\0'};
    setcchar(&cc, space, look.attrs, 0, &look.pair);
    mvwadd_wch(stdscr, y, x + 1, &cc);
  }
}

}  // namespace

void CursesTerminal::clear(Attribute fg, Attribute bg) {
  if (!state_->screen) return;
  const Size s = size();
  const CellLook look = lookOf(*state_, fg, bg);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) putCell(x, y, U' ', look, s);
}

void CursesTerminal::setCell(int x, int y, char32_t ch, Attribute fg, Attribute bg) {
  if (!state_->screen) return;
  const Size s = size();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  putCell(x, y, ch, lookOf(*state_, fg, bg), s);
}

int CursesTerminal::setCells(int x, int y, std::u32string_view chars, Attribute fg, Attribute bg) {
  const Size s = state_->screen ? size() : Size{};
  const bool onGrid = y >= 0 && y < s.height;
  const CellLook look = onGrid ? lookOf(*state_, fg, bg) : CellLook{};
  for (const char32_t ch : chars) {
    const int cells = cellWidth(ch);
    if (onGrid && x >= 0 && x < s.width) putCell(x, y, ch, look, s);
    x += cells;
  }
  return x;
}

Size CursesTerminal::size() const {
  if (!state_->screen) return {};
  int h, w;
  getmaxyx(stdscr, h, w);
  return {w, h};
}

vorp::Error CursesTerminal::flush() {
  if (!state_->active) return notInitialised();
  if (refresh() == ERR) return vorp::Error::make("terminal: flush failed");
  return {};
}

namespace {

// Takes a pending SIGWINCH, if any; the new size as a resize event.
std::optional<Event> takeResize(CursesTerminal::State& st) {
  signalfd_siginfo info;
  bool signalled = false;
  while (st.resizes >= 0 && ::read(st.resizes, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    signalled = true;
  if (!signalled) return std::nullopt;
  const Size now = ttySize();
  if (now.width <= 0) return std::nullopt;
  resize_term(now.height, now.width);
  // The terminal may have rewrapped or cropped what it showed: paint everything again.
  clearok(curscr, TRUE);
  return resizeEvent(now.width, now.height);
}

// Reads what the keyboard has sent, all of it that is there, into the decoder. false when
// nothing could be read because the terminal is gone.
bool readKeyboard(CursesTerminal::State& st) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      st.lastRead = std::chrono::steady_clock::now();
      st.decoder.feed(std::string_view(buf, static_cast<size_t>(n)));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of input, or a read error (EIO once the terminal has hung up)
  }
}

// Waits up to timeoutMs (-1: without limit) for keyboard bytes or a resize and takes them
// in; false when the wait timed out.
bool waitForInput(CursesTerminal::State& st, int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {st.resizes, POLLIN, 0}};
  const nfds_t count = st.resizes >= 0 ? 2 : 1;
  const int rc = ::poll(fds, count, timeoutMs);
  if (rc < 0) {
    if (errno != EINTR) st.closed = true;
    return true;
  }
  if (rc == 0) return false;
  if (count == 2 && (fds[1].revents & POLLIN))
    if (auto e = takeResize(st)) st.pending.push_back(*e);
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    if (!readKeyboard(st)) st.closed = true;
  } else if (fds[0].revents & POLLNVAL) {
    st.closed = true;
  }
  return true;
}

std::optional<Event> takeEvent(CursesTerminal::State& st) {
  if (!st.pending.empty()) {
    Event e = std::move(st.pending.front());
    st.pending.pop_front();
    return e;
  }
  if (auto e = st.decoder.next()) return e;
  if (st.closed) return closedEvent();
  return std::nullopt;
}

}  // namespace

Event CursesTerminal::pollEvent() {
  State& st = *state_;
  for (;;) {
    if (auto e = takeEvent(st)) return std::move(*e);
    int timeout = -1;
    switch (st.decoder.holding()) {
      case InputDecoder::Hold::nothing: break;
      case InputDecoder::Hold::sequence: timeout = kEscapeDelayMs; break;
      case InputDecoder::Hold::paste: timeout = kPasteStallMs; break;
    }
    if (!waitForInput(st, timeout)) st.decoder.expire();
  }
}

bool CursesTerminal::eventPending() {
  State& st = *state_;
  const auto ready = [&st] { return !st.pending.empty() || st.decoder.hasEvent() || st.closed; };
  if (ready()) return true;
  (void)waitForInput(st, 0);
  // Bytes that may still begin a longer key (a lone Esc) get what is left of the escape
  // delay, as pollEvent gives them, so that they are decided here: otherwise an Esc typed
  // while a long operation polls would stay held until the next pollEvent, after it.
  while (!ready() && st.decoder.holding() == InputDecoder::Hold::sequence) {
    const auto held = std::chrono::steady_clock::now() - st.lastRead;
    const auto left = std::chrono::milliseconds(kEscapeDelayMs) - held;
    const int leftMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    if (leftMs <= 0 || !waitForInput(st, leftMs)) st.decoder.expire();
  }
  return ready();
}

vorp::Error CursesTerminal::setClipboard(std::string_view bytes) {
  if (!state_->active) return notInitialised();
  // Straight to the terminal: the library has flushed its own output at the last refresh.
  const std::string seq = osc52Sequence(bytes);
  for (size_t done = 0; done < seq.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, seq.data() + done, seq.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return vorp::wrapError("terminal: ", vorp::sysError(errno));
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace term
