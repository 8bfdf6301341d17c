// A text laid out into screen rows of one width, a row at a time, however long the text:
// line breaks start new rows, a long line wraps at the width, a tab runs to the next
// multiple of eight cells, and every byte that would not show as itself is drawn as an
// escape (^A for a control byte, ^? for DEL, \xff for a byte that is not UTF-8, \u0085
// for a C1 control) so that no two different texts look alike.
//
// Where a row starts depends only on the bytes since the start of its block: blocks end at
// line breaks and at anchors, fixed places every anchorSpacing bytes (moved past a line
// break and past the continuation bytes of a character), so a row never crosses one. That
// bounds every step: the row after a row costs its own bytes, the rows before a place cost
// at most one block, wherever the place is in a text of any length. A line longer than
// anchorSpacing thus shows a short row at each anchor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/terminal.h"

namespace viewer {

inline constexpr size_t anchorSpacing = 64 << 10;

// How a piece of a row is drawn.
enum class Look : uint8_t { plain, escape };

// One piece of a row: the bytes of the text it stands for and the cells it takes.
struct Glyph {
  size_t at = 0;  // first byte in the text
  size_t bytes = 0;
  int column = 0;  // first cell in the row
  int cells = 0;
  Look look = Look::plain;
  char32_t ch = 0;  // a plain glyph's code point (a space for a tab's cells)
};

// The cells of an escape glyph for the byte or code point it stands for.
std::string escapeText(std::string_view bytes, char32_t ch);

class TextRows {
 public:
  // text must outlive the rows; width is at least one.
  TextRows(std::string_view text, int width);

  std::string_view text() const { return text_; }
  size_t size() const { return text_.size(); }
  int width() const { return width_; }
  // Every row start below is one of a non-empty text, in [0, size()).

  // The first byte of the row after the one that starts at start: size() after the last.
  size_t rowEnd(size_t start) const;
  // The start of the row that holds byte pos (pos < size()).
  size_t rowOf(size_t pos) const;
  // The start of the last row.
  size_t lastRow() const { return rowOf(size() - 1); }
  // The start of the row n rows after / before the one at start, stopping at the last /
  // first row.
  size_t rowsForward(size_t start, size_t n) const;
  size_t rowsBack(size_t start, size_t n) const;
  // The glyphs of the row at start, left to right, into out (cleared first); returns the
  // row's end.
  size_t glyphs(size_t start, std::vector<Glyph>& out) const;

 private:
  // Lays out the row at start, handing each glyph to emit; returns the row's end.
  template <class Emit>
  size_t walk(size_t start, Emit&& emit) const;
  Glyph glyphAt(size_t i, int column) const;
  // Anchor k (k >= 1) as moved off line breaks and continuation bytes; size() or more when
  // it lies past the text.
  size_t anchor(size_t k) const;
  // The first anchor after pos, or size().
  size_t anchorAfter(size_t pos) const;
  // The start of the block that holds byte pos.
  size_t blockStart(size_t pos) const;

  std::string_view text_;
  int width_;
};

}  // namespace viewer
