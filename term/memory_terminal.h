// An in-memory terminal for tests: a cell grid that can be read back as text and colours,
// a settable size, a queue of scripted events and a record of every flush.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "term/terminal.h"

namespace term {

// The ch of the cell right of a two-cell character: its second half. Writing either half
// turns the other into a space, as on a real terminal.
inline constexpr char32_t wideContinuation = 0;

struct Cell {
  char32_t ch = U' ';
  Attribute fg = colorDefault;
  Attribute bg = colorDefault;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class MemoryTerminal : public Terminal {
 public:
  explicit MemoryTerminal(int width = 80, int height = 24);

  vorp::Error init() override;
  void restore() override;
  void setOutput256() override { output256_ = true; }
  void clear(Attribute fg, Attribute bg) override;
  void setCell(int x, int y, char32_t ch, Attribute fg, Attribute bg) override;
  int setCells(int x, int y, std::u32string_view chars, Attribute fg, Attribute bg) override;
  Size size() const override { return {width_, height_}; }
  vorp::Error flush() override;
  // The next scripted event (a resize event applies its size); throws std::runtime_error when none is left, so that a
  // script that forgets to leave fails instead of hanging.
  Event pollEvent() override;
  // True when the next scripted event arrives together with the one polled last, or arrives
  // on its own and the screen has been drawn since that poll (as while a long operation
  // redraws its progress).
  bool eventPending() override {
    if (events_.empty()) return false;
    if (events_.front().unseen > 0) {
      --events_.front().unseen;
      return false;
    }
    return events_.front().together || flushedSincePoll_;
  }
  vorp::Error setClipboard(std::string_view bytes) override;

  // Changes the grid size now (the content is cleared to default spaces).
  void setSize(int width, int height);
  // Queues a resize event; the grid takes the new size when the event is polled, as a
  // real terminal's does when it reports the change.
  void resize(int width, int height) { push(resizeEvent(width, height)); }
  // Each pushed event arrives on its own (the screen is drawn before the next one).
  void push(const Event& e) { events_.push_back({e, false}); }
  void pushKey(Key key) { push(keyEvent(key)); }
  // e arrives while the work after the next look at the input runs: that look (eventPending)
  // does not see it yet, the one after does. So comes an Esc typed as a long operation ends,
  // or one still held in the escape delay at the operation's last look.
  void pushDuringWork(const Event& e) { events_.push_back({e, false, 1}); }
  // One key event per code point of the UTF-8 text; the space becomes keySpace.
  void pushText(const std::string& utf8);
  void pushPaste(std::string text) { push(pasteEvent(std::move(text))); }
  // The bytes as one read from a real terminal returns them: decoded as the real back end
  // decodes them (with the escape delay running out at the end), the events arriving
  // together.
  void pushInput(std::string_view bytes);
  size_t pendingEvents() const { return events_.size(); }

  // Read-back. Outside the grid, cell() is a default space and row() is empty. Text
  // read-back shows a two-cell character once (its second cell adds nothing).
  Cell cell(int x, int y) const;
  std::string row(int y) const;  // the whole row as UTF-8
  std::string text(int x, int y, int n) const;  // n cells from (x, y)
  std::vector<std::string> rows() const;

  // Every flush's grid, as rows of text, oldest first.
  const std::vector<std::vector<std::string>>& flushes() const { return flushes_; }
  // Every setClipboard's bytes, oldest first.
  const std::vector<std::string>& clipboard() const { return clipboard_; }
  bool initialised() const { return initialised_; }
  bool output256() const { return output256_; }
  int initCount() const { return initCount_; }
  int restoreCount() const { return restoreCount_; }

 private:
  int width_;
  int height_;
  Cell& at(int x, int y) { return cells_[static_cast<size_t>(y) * width_ + x]; }
  // Writes ch of width cells into row y at 0 <= x < width_.
  void put(int x, int y, char32_t ch, int cells, Attribute fg, Attribute bg);
  std::vector<Cell> cells_;
  // Per row: a two-cell character may have been written since the last clear. Rows
  // without one need no look at the neighbours of a cell written over.
  std::vector<uint8_t> rowMayHoldWide_;
  struct Scripted {
    Event event;
    bool together;   // arrives with the previous event
    int unseen = 0;  // looks at the input (eventPending) that come before it arrives
  };
  std::deque<Scripted> events_;
  bool flushedSincePoll_ = false;
  std::vector<std::vector<std::string>> flushes_;
  std::vector<std::string> clipboard_;
  bool initialised_ = false;
  bool output256_ = false;
  int initCount_ = 0;
  int restoreCount_ = 0;
};

}  // namespace term
