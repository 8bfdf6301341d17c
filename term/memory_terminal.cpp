/*
 * Holds the screen as one vector of cells, row after row, and replays a queue of scripted events
 * against it. setCell and setCells both end in put, which keeps the halves of wide characters
 * consistent. A flush stores the grid as text and raises flushedSincePoll_, which the next poll
 * lowers again; eventPending reads it to decide whether a separately arriving event is there yet.
 */
#include "term/memory_terminal.h"

#include <algorithm>
#include <stdexcept>

#include "base/utf8.h"
#include "term/cell_width.h"
#include "term/input_decoder.h"

namespace term {

MemoryTerminal::MemoryTerminal(int width, int height) { setSize(width, height); }

vorp::Error MemoryTerminal::init() {
  initialised_ = true;
  ++initCount_;
  return {};
}

void MemoryTerminal::restore() {
  // Counts only a restore that ends an initialised state, so repeated calls leave the count alone.
  if (initialised_) ++restoreCount_;
  initialised_ = false;
}

void MemoryTerminal::clear(Attribute fg, Attribute bg) {
  for (Cell& c : cells_) c = Cell{U' ', fg, bg};
  // No continuation cell is left, so put may skip its neighbour checks again.
  std::fill(rowMayHoldWide_.begin(), rowMayHoldWide_.end(), uint8_t{0});
}

void MemoryTerminal::setCell(int x, int y, char32_t ch, Attribute fg, Attribute bg) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  put(x, y, ch, cellWidth(ch), fg, bg);
}

int MemoryTerminal::setCells(int x, int y, std::u32string_view chars, Attribute fg, Attribute bg) {
  const bool onGrid = y >= 0 && y < height_;
  for (const char32_t ch : chars) {
    const int cells = cellWidth(ch);
    if (onGrid && x >= 0 && x < width_) put(x, y, ch, cells, fg, bg);
    // Advances for clipped characters too, so the result is the column after the whole run. A wide
    // character starting at x = -1 is skipped entirely and column 0 keeps its content.
    x += cells;
  }
  return x;
}

inline void MemoryTerminal::put(int x, int y, char32_t ch, int cells, Attribute fg, Attribute bg) {
  bool wide = cells == 2;
  if (wide && x + 1 >= width_) {
    ch = U' ';  // no room for the second half
    wide = false;
  }
  Cell* row = &at(0, y);
  // Must run before the cells are written, since it reads what they held.
  if (rowMayHoldWide_[static_cast<size_t>(y)]) {
    // A wide character loses both halves when either is overwritten: the cell before a
    // continuation written over, and a continuation after the cells now taken.
    if (row[x].ch == wideContinuation && x > 0) row[x - 1].ch = U' ';
    // A wide character at x = 4 takes cells 4 and 5, so cell 6 is examined: a continuation there
    // has just lost its first half.
    const int after = x + (wide ? 2 : 1);
    if (after < width_ && row[after].ch == wideContinuation) row[after].ch = U' ';
  }
  row[x] = Cell{ch, fg, bg};
  if (wide) {
    row[x + 1] = Cell{wideContinuation, fg, bg};
    rowMayHoldWide_[static_cast<size_t>(y)] = 1;
  }
}

vorp::Error MemoryTerminal::flush() {
  flushes_.push_back(rows());
  flushedSincePoll_ = true;
  return {};
}

Event MemoryTerminal::pollEvent() {
  if (events_.empty()) throw std::runtime_error("memory terminal: no scripted event left");
  Event e = std::move(events_.front().event);
  events_.pop_front();
  flushedSincePoll_ = false;
  // Applied before the event is returned, so the caller already sees the new size, and a blank
  // grid to redraw.
  if (e.type == EventType::resize) setSize(e.width, e.height);
  return e;
}

vorp::Error MemoryTerminal::setClipboard(std::string_view bytes) {
  clipboard_.emplace_back(bytes);
  return {};
}

void MemoryTerminal::setSize(int width, int height) {
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  // Both vectors change together because put indexes the row flags by the same y as the cells.
  cells_.assign(static_cast<size_t>(width_) * height_, Cell{});
  rowMayHoldWide_.assign(static_cast<size_t>(height_), 0);
}

void MemoryTerminal::pushText(const std::string& utf8) {
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = base::decodeUtf8(utf8, pos);
    // Only the space is mapped to a key; a control character pushed here stays a character event,
    // unlike in pushInput.
    push(cp == U' ' ? keyEvent(keySpace) : charEvent(cp));
  }
}

void MemoryTerminal::pushInput(std::string_view bytes) {
  InputDecoder decoder;
  decoder.feed(bytes);
  // The decoder lives for this call only, so a sequence split over two calls is not joined.
  decoder.expire();
  bool first = true;
  while (auto e = decoder.next()) {
    events_.push_back({std::move(*e), !first});
    first = false;
  }
}

Cell MemoryTerminal::cell(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Cell{};
  return cells_[static_cast<size_t>(y) * width_ + x];
}

std::string MemoryTerminal::text(int x, int y, int n) const {
  std::string out;
  // Cells past the edge read as spaces: 4 cells from x = 78 on an 80-column grid end in two of
  // them.
  for (int i = 0; i < n; ++i)
    if (const char32_t ch = cell(x + i, y).ch; ch != wideContinuation) base::appendUtf8(out, ch);
  return out;
}

std::string MemoryTerminal::row(int y) const {
  if (y < 0 || y >= height_) return {};
  return text(0, y, width_);
}

std::vector<std::string> MemoryTerminal::rows() const {
  std::vector<std::string> out;
  out.reserve(height_);
  for (int y = 0; y < height_; ++y) out.push_back(row(y));
  return out;
}

}  // namespace term
