// Stateless drawing helpers and key classes. Every cell goes through Terminal::setCell,
// so everything inherits its clipping: nothing here checks bounds itself.
#pragma once

#include <string>
#include <string_view>

#include "term/terminal.h"

namespace widgets {

using term::Attribute;

enum class TextAlignment {
  left = 0,
  center = 1,
  right = 2,
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Writes str (UTF-8, one cell per code point, invalid bytes as U+FFFD) rightwards from
// (x, y); returns the cell just after the last code point, off-grid ones included.
Point DrawStringAtPoint(term::Terminal& t, std::string_view str, int x, int y, Attribute fg,
                        Attribute bg);

// Sets every cell of the rectangle (x1, y1)..(x2, y2), both corners inclusive, to r.
void FillWithChar(term::Terminal& t, char32_t r, int x1, int y1, int x2, int y2, Attribute fg,
                  Attribute bg);

// An ASCII frame on the outline of (x1, y1)..(x2, y2); the interior is left alone.
void DrawBorder(term::Terminal& t, int x1, int y1, int x2, int y2, Attribute fg, Attribute bg);

// Pads txt towards width (counted in bytes); never cuts.
std::string AlignText(std::string_view txt, int width, TextAlignment align);
std::string AlignTextWithFill(std::string_view txt, int width, TextAlignment align,
                              char32_t fill);

// Classes of a key event's character; the key code is not looked at.
bool KeyIsAlpha(const term::Event& event);
bool KeyIsNumeric(const term::Event& event);
bool KeyIsAlphaNumeric(const term::Event& event);
bool KeyIsSymbol(const term::Event& event);
// A character event for a code point that is not a control character (C0, DEL, C1), a
// surrogate or beyond U+10FFFF.
bool KeyIsPrintable(const term::Event& event);

}  // namespace widgets
