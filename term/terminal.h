// The terminal cell grid as the program sees it: one interface over a real back end
// (ncursesw) and an in-memory one for tests. Screens and widgets draw only through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "term/cell_width.h"
#include "vorp/errors.h"

namespace term {

// Colour attribute: colour number in the low nine bits (0 = the terminal's default colour,
// n = palette entry n - 1), plus flag bits the program never sets.
using Attribute = uint16_t;
inline constexpr Attribute colorDefault = 0;
inline constexpr Attribute colorMask = 0x01FF;
inline constexpr Attribute attrBold = 0x0200;
inline constexpr Attribute attrUnderline = 0x0400;
inline constexpr Attribute attrReverse = 0x0800;

// Event types. The application handles keys, pastes, resizes and the mouse, and ends when
// the terminal is gone; error and interrupt events are ignored.
enum class EventType : uint8_t {
  key = 0,
  resize = 1,
  mouse = 2,
  error = 3,
  interrupt = 4,
  paste = 5,   // a bracketed paste: the whole pasted text in one event
  closed = 6,  // end of input or a read error: no further event will come
};

// Modifier flags.
inline constexpr uint8_t modAlt = 0x01;

// Key codes. Bytes of 32 or less and 127 arrive as themselves; keys sent as escape
// sequences get codes from the top of the 16-bit range. Printable characters other than
// the space bar have key code 0 and the code point in the character field.
using Key = uint16_t;
inline constexpr Key keyCtrlA = 0x01;
inline constexpr Key keyCtrlB = 0x02;
inline constexpr Key keyCtrlC = 0x03;
inline constexpr Key keyCtrlD = 0x04;
inline constexpr Key keyCtrlE = 0x05;
inline constexpr Key keyCtrlF = 0x06;
inline constexpr Key keyBackspace = 0x08;
inline constexpr Key keyTab = 0x09;
inline constexpr Key keyCtrlJ = 0x0A;
inline constexpr Key keyCtrlK = 0x0B;
inline constexpr Key keyEnter = 0x0D;
inline constexpr Key keyCtrlR = 0x12;
inline constexpr Key keyCtrlS = 0x13;
inline constexpr Key keyCtrlU = 0x15;
inline constexpr Key keyCtrlW = 0x17;
inline constexpr Key keyCtrlZ = 0x1A;
inline constexpr Key keyEsc = 0x1B;
inline constexpr Key keySpace = 0x20;
inline constexpr Key keyBackspace2 = 0x7F;

inline constexpr Key keyF1 = 0xFFFF;  // F1 .. F12 count down: keyF(n) = keyF1 - (n - 1)
inline constexpr Key keyF12 = 0xFFF4;
inline constexpr Key keyInsert = 0xFFF3;
inline constexpr Key keyDelete = 0xFFF2;
inline constexpr Key keyHome = 0xFFF1;
inline constexpr Key keyEnd = 0xFFF0;
inline constexpr Key keyPgup = 0xFFEF;
inline constexpr Key keyPgdn = 0xFFEE;
inline constexpr Key keyArrowUp = 0xFFED;
inline constexpr Key keyArrowDown = 0xFFEC;
inline constexpr Key keyArrowLeft = 0xFFEB;
inline constexpr Key keyArrowRight = 0xFFEA;
inline constexpr Key keyBacktab = 0xFFE9;
inline constexpr Key keyUnknown = 0xFFE8;  // any other special key the back end decodes

constexpr Key keyF(int n) { return static_cast<Key>(keyF1 - (n - 1)); }

// What a mouse event reports: a button pressed or released (or moved while held), or one
// step of the wheel, which has no release.
enum class MouseButton : uint8_t { none, left, middle, right, wheelUp, wheelDown };
enum class MouseAction : uint8_t { press, release, drag };

struct Event {
  EventType type = EventType::key;
  uint8_t mod = 0;
  Key key = 0;
  int32_t ch = 0;
  int32_t width = 0;  // new size of a resize event
  int32_t height = 0;
  std::string text;  // a paste's text: valid UTF-8, line breaks as line feeds
  // A mouse event: the button, what it did, and the cell, from (0, 0) at the top left.
  MouseButton button = MouseButton::none;
  MouseAction action = MouseAction::press;
  int32_t x = 0;
  int32_t y = 0;
};

// A key event for a special key (character 0).
inline Event keyEvent(Key key) { return Event{EventType::key, 0, key, 0, 0, 0, {}}; }
// A key event for a printable character (key code 0).
inline Event charEvent(char32_t ch) { return Event{EventType::key, 0, 0, static_cast<int32_t>(ch), 0, 0, {}}; }
inline Event resizeEvent(int width, int height) { return Event{EventType::resize, 0, 0, 0, width, height, {}}; }
inline Event pasteEvent(std::string text) { return Event{EventType::paste, 0, 0, 0, 0, 0, std::move(text)}; }
inline Event closedEvent() { return Event{EventType::closed, 0, 0, 0, 0, 0, {}}; }
inline Event mouseEvent(MouseButton button, MouseAction action, int x, int y) {
  return Event{EventType::mouse, 0, 0, 0, 0, 0, {}, button, action, x, y};
}

struct Size {
  int width = 0;
  int height = 0;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Full screen, raw keyboard. Also re-enters full screen after restore(). The failure, or
  // success (also for flush and setClipboard); the message is what the user reads.
  virtual vorp::Error init() = 0;
  // Back to the normal screen and keyboard; harmless when not initialised.
  virtual void restore() = 0;
  // Colour numbers from here on address the 256-entry palette.
  virtual void setOutput256() = 0;
  // Every cell becomes a space in fg on bg.
  virtual void clear(Attribute fg, Attribute bg) = 0;
  // Cells outside the grid are ignored.
  virtual void setCell(int x, int y, char32_t ch, Attribute fg, Attribute bg) = 0;
  // The code points rightwards from (x, y), each taking cellWidth cells; a two-cell one
  // that would end past the last column leaves a space there. Returns the column after
  // the last, off-grid ones included. One call a run of text, so a back end can write it
  // without a call a cell.
  virtual int setCells(int x, int y, std::u32string_view chars, Attribute fg, Attribute bg) {
    const int lastColumn = size().width - 1;
    for (const char32_t ch : chars) {
      const int cells = cellWidth(ch);
      setCell(x, y, cells == 2 && x == lastColumn ? U' ' : ch, fg, bg);
      x += cells;
    }
    return x;
  }
  virtual Size size() const = 0;
  // Shows the grid on the terminal.
  virtual vorp::Error flush() = 0;
  // Blocks until the next key, paste or resize (or another event the caller may ignore).
  // Once the terminal is gone it returns closed events only.
  virtual Event pollEvent() = 0;
  // True when pollEvent would return at once: input that arrived together (a burst of
  // typing, several keys in one read) is handled before the screen is drawn again.
  virtual bool eventPending() = 0;
  // Hands bytes to the terminal for the system clipboard (the OSC 52 sequence, which also
  // crosses SSH and tmux); a terminal that does not take it ignores it silently.
  virtual vorp::Error setClipboard(std::string_view bytes) = 0;
};

}  // namespace term
