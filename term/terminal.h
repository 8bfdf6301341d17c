// The terminal cell grid as the program sees it: one interface over a real back end
// (ncursesw) and an in-memory one for tests. Screens and widgets draw only through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace term {

// Colour attribute: colour number in the low nine bits (0 = the terminal's default colour,
// n = palette entry n - 1), plus flag bits the program never sets.
using Attribute = uint16_t;
inline constexpr Attribute colorDefault = 0;
inline constexpr Attribute colorMask = 0x01FF;
inline constexpr Attribute attrBold = 0x0200;
inline constexpr Attribute attrUnderline = 0x0400;
inline constexpr Attribute attrReverse = 0x0800;

// Event types; the application handles only keys and resizes.
inline constexpr uint8_t eventKey = 0;
inline constexpr uint8_t eventResize = 1;
inline constexpr uint8_t eventMouse = 2;
inline constexpr uint8_t eventError = 3;
inline constexpr uint8_t eventInterrupt = 4;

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
inline constexpr Key keyCtrlF = 0x06;
inline constexpr Key keyBackspace = 0x08;
inline constexpr Key keyTab = 0x09;
inline constexpr Key keyCtrlJ = 0x0A;
inline constexpr Key keyEnter = 0x0D;
inline constexpr Key keyCtrlR = 0x12;
inline constexpr Key keyCtrlS = 0x13;
inline constexpr Key keyCtrlU = 0x15;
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

struct Event {
  uint8_t type = eventKey;
  uint8_t mod = 0;
  Key key = 0;
  int32_t ch = 0;
  int32_t width = 0;  // new size of a resize event
  int32_t height = 0;
};

// A key event for a special key (character 0).
constexpr Event keyEvent(Key key) { return Event{eventKey, 0, key, 0, 0, 0}; }
// A key event for a printable character (key code 0).
constexpr Event charEvent(char32_t ch) {
  return Event{eventKey, 0, 0, static_cast<int32_t>(ch), 0, 0};
}
constexpr Event resizeEvent(int width, int height) {
  return Event{eventResize, 0, 0, 0, width, height};
}

struct Size {
  int width = 0;
  int height = 0;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Full screen, raw keyboard. Also re-enters full screen after restore(). The failure's
  // message, or nothing on success (also for flush).
  virtual std::optional<std::string> init() = 0;
  // Back to the normal screen and keyboard; harmless when not initialised.
  virtual void restore() = 0;
  // Colour numbers from here on address the 256-entry palette.
  virtual void setOutput256() = 0;
  // Every cell becomes a space in fg on bg.
  virtual void clear(Attribute fg, Attribute bg) = 0;
  // Cells outside the grid are ignored.
  virtual void setCell(int x, int y, char32_t ch, Attribute fg, Attribute bg) = 0;
  virtual Size size() const = 0;
  // Shows the grid on the terminal.
  virtual std::optional<std::string> flush() = 0;
  // Blocks until the next key or resize (or another event the caller may ignore).
  virtual Event pollEvent() = 0;
};

}  // namespace term
