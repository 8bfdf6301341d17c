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

// Writes str (UTF-8, invalid bytes as U+FFFD) rightwards from (x, y), one cell per code
// point and two for a two-cell character (term::cellWidth); one that would end past the
// grid's last column leaves a space there instead. Returns the cell just after the last
// code point, off-grid ones included.
Point DrawStringAtPoint(term::Terminal& t, std::string_view str, int x, int y, Attribute fg,
                        Attribute bg);

// Layouts measure text in bytes, except that a two-cell character counts as its two cells:
// text without such characters keeps its byte figures, and text with them never takes more
// cells than its length.
size_t layoutLength(std::string_view s);

// The longest start of s whose layout length is at most n. A two-cell character that would
// end one past n is left out and a space is to take its first cell (space, counted in
// length); any other character is cut at the byte.
struct LayoutCut {
  size_t bytes = 0;   // of s kept
  size_t length = 0;  // layout length of what is drawn, the space included
  bool space = false;
};
LayoutCut layoutCut(std::string_view s, size_t n);
// The kept bytes followed by the space, if any.
std::string layoutHead(std::string_view s, size_t n);
// The shortest end of s whose layout length is at most n, the same way round: a two-cell
// character cut in two leaves a space for its second cell.
std::string layoutTail(std::string_view s, size_t n);

// Sets every cell of the rectangle (x1, y1)..(x2, y2), both corners inclusive, to r.
void FillWithChar(term::Terminal& t, char32_t r, int x1, int y1, int x2, int y2, Attribute fg,
                  Attribute bg);

// An ASCII frame on the outline of (x1, y1)..(x2, y2); the interior is left alone.
void DrawBorder(term::Terminal& t, int x1, int y1, int x2, int y2, Attribute fg, Attribute bg);

// Pads txt towards width (counted as layoutLength); never cuts.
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
