#include "term/memory_terminal.h"

#include <stdexcept>

#include "base/utf8.h"
#include "term/cell_width.h"
#include "term/input_decoder.h"

namespace term {

MemoryTerminal::MemoryTerminal(int width, int height) { setSize(width, height); }

std::optional<std::string> MemoryTerminal::init() {
  initialised_ = true;
  ++initCount_;
  return {};
}

void MemoryTerminal::restore() {
  if (initialised_) ++restoreCount_;
  initialised_ = false;
}

void MemoryTerminal::clear(Attribute fg, Attribute bg) {
  for (Cell& c : cells_) c = Cell{U' ', fg, bg};
}

void MemoryTerminal::setCell(int x, int y, char32_t ch, Attribute fg, Attribute bg) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  bool wide = cellWidth(ch) == 2;
  if (wide && x + 1 >= width_) {
    ch = U' ';  // no room for the second half
    wide = false;
  }
  splitWide(x, y);
  if (wide) splitWide(x + 1, y);
  at(x, y) = Cell{ch, fg, bg};
  if (wide) at(x + 1, y) = Cell{wideContinuation, fg, bg};
}

void MemoryTerminal::splitWide(int x, int y) {
  if (at(x, y).ch == wideContinuation && x > 0) at(x - 1, y).ch = U' ';
  if (x + 1 < width_ && at(x + 1, y).ch == wideContinuation) at(x + 1, y).ch = U' ';
}

std::optional<std::string> MemoryTerminal::flush() {
  flushes_.push_back(rows());
  flushedSincePoll_ = true;
  return {};
}

Event MemoryTerminal::pollEvent() {
  if (events_.empty()) throw std::runtime_error("memory terminal: no scripted event left");
  Event e = std::move(events_.front().event);
  events_.pop_front();
  flushedSincePoll_ = false;
  if (e.type == EventType::resize) setSize(e.width, e.height);
  return e;
}

std::optional<std::string> MemoryTerminal::setClipboard(std::string_view bytes) {
  clipboard_.emplace_back(bytes);
  return {};
}

void MemoryTerminal::setSize(int width, int height) {
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  cells_.assign(static_cast<size_t>(width_) * height_, Cell{});
}

void MemoryTerminal::pushText(const std::string& utf8) {
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = base::decodeUtf8(utf8, pos);
    push(cp == U' ' ? keyEvent(keySpace) : charEvent(cp));
  }
}

void MemoryTerminal::pushInput(std::string_view bytes) {
  InputDecoder decoder;
  decoder.feed(bytes);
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
