// Text wrapped into rows, drawn at the cost of what the rows show: a row reads only the
// bytes it draws and a bounded look-ahead, and nothing is read past the grid's last row,
// however long the text.
#pragma once

#include <initializer_list>
#include <string_view>

#include "term/terminal.h"

namespace widgets {

// Where a wrapped text goes: its first row starts at (x, y); each row takes at most width
// of layout length (layoutLength), continuations start with indent spaces.
struct WrapFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int indent = 0;
  term::Attribute fg = 0;
  term::Attribute bg = 0;
};

// Draws the parts, taken as one text, split at its line breaks; a line longer than the
// frame's width is cut into pieces of width - 1 (layoutCut; a piece that only has room
// for half a two-cell character takes the whole character), the continuations after the
// indent. An indent that leaves no room is dropped, and below 2 columns nothing wraps.
// Returns the rows laid out: rows above the grid are counted (not drawn), and the layout
// stops after the grid's last row, so a text reaching below it counts only the rows down
// to there.
int DrawWrappedText(term::Terminal& t, std::initializer_list<std::string_view> parts,
                    const WrapFrame& frame);
// The rows DrawWrappedText would return on a grid of that size, drawing nothing.
int WrappedRows(term::Size grid, std::initializer_list<std::string_view> parts,
                const WrapFrame& frame);

}  // namespace widgets
