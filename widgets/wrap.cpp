#include "widgets/wrap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "widgets/util.h"

namespace widgets {

namespace {

// The parts as one run of bytes. A window inside one part is a view of it; one across parts
// is copied, and it is never longer than a row's bytes.
class Joined {
 public:
  explicit Joined(std::initializer_list<std::string_view> parts) : parts_(parts) {
    for (std::string_view p : parts_) size_ += p.size();
  }
  size_t size() const { return size_; }

  // The first line break in [pos, end), or end.
  size_t findBreak(size_t pos, size_t end) const {
    size_t base = 0;
    for (std::string_view p : parts_) {
      if (const auto [from, to] = within(base, p, pos, end); from < to)
        if (const void* hit = std::memchr(p.data() + from, '\n', to - from))
          return base + static_cast<size_t>(static_cast<const char*>(hit) - p.data());
      base += p.size();
    }
    return end;
  }

  // The bytes [pos, end); valid until the next call.
  std::string_view window(size_t pos, size_t end) {
    size_t base = 0;
    for (std::string_view p : parts_) {
      if (pos >= base && end <= base + p.size()) return p.substr(pos - base, end - pos);
      base += p.size();
    }
    buffer_.clear();
    base = 0;
    for (std::string_view p : parts_) {
      if (const auto [from, to] = within(base, p, pos, end); from < to)
        buffer_.append(p.substr(from, to - from));
      base += p.size();
    }
    return buffer_;
  }

 private:
  // [pos, end) of the whole, in the offsets of part p that starts at base (empty if apart).
  static std::pair<size_t, size_t> within(size_t base, std::string_view p, size_t pos, size_t end) {
    const size_t from = std::clamp(pos, base, base + p.size()) - base;
    const size_t to = std::clamp(end, base, base + p.size()) - base;
    return {from, std::max(from, to)};
  }

  std::initializer_list<std::string_view> parts_;
  size_t size_ = 0;
  std::string buffer_;
};

// Lays the parts out on a grid of that size, drawing them into t unless it is none.
int wrapRows(term::Terminal* t, term::Size grid, std::initializer_list<std::string_view> parts,
             const WrapFrame& frame) {
  // Every piece consumes at least one byte of its line (see the header).
  const bool wraps = frame.width >= 2;
  const size_t width = wraps ? static_cast<size_t>(frame.width) : 0;
  const size_t piece = wraps ? width - 1 : 0;
  const size_t asked = static_cast<size_t>(std::max(frame.indent, 0));
  const size_t indent = wraps && asked < piece ? asked : 0;
  // How far past a row's start its bytes can lie. Wrapped: a layout length counts at least
  // half the bytes (a two-cell character has three or four), and a cut decodes one
  // character past what it keeps, so a line of more bytes than this cannot fit a row and
  // its cut is the same on the first bytes alone. Unwrapped: a row shows a code point of
  // at most four bytes a cell, up to the grid's right edge.
  const size_t look =
      wraps ? 2 * width + 8 : 4 * static_cast<size_t>(std::max(grid.width - frame.x, 0)) + 8;
  Joined text(parts);
  int lines = 0;
  // One row: lead spaces and part (and a space for a two-cell character that moved to the
  // next row); rows above the grid are only counted.
  auto emit = [&](size_t lead, std::string_view part, bool space) {
    const int y = frame.y + lines++;
    if (y < 0 || !t) return;
    std::string s(lead, ' ');
    s += part;
    if (space) s += ' ';
    DrawStringAtPoint(*t, s, frame.x, y, frame.fg, frame.bg);
  };
  size_t pos = 0;
  size_t lead = 0;  // spaces in front of what is left of the line
  while (frame.y + lines < grid.height) {
    if (!wraps) {  // a row a line: its end is looked for however far it is
      const size_t lineEnd = text.findBreak(pos, text.size());
      emit(0, text.window(pos, std::min(lineEnd, pos + look)), false);
      if (lineEnd == text.size()) break;
      pos = lineEnd + 1;
      continue;
    }
    const size_t end = std::min(text.size(), pos + look);
    const size_t lineEnd = text.findBreak(pos, end);
    const std::string_view line = text.window(pos, lineEnd);
    const bool whole = lineEnd < end || end == text.size();  // line is all that is left of it
    if (whole && layoutCut(line, width - lead).bytes == line.size()) {
      emit(lead, line, false);
      if (lineEnd == text.size()) break;
      pos = lineEnd + 1;
      lead = 0;
      continue;
    }
    LayoutCut cut = layoutCut(line, piece - lead);
    if (cut.bytes == 0) cut = layoutCut(line, 2);  // room for half of it only: the whole character
    emit(lead, line.substr(0, cut.bytes), cut.space);
    pos += cut.bytes;
    lead = indent;
  }
  return lines;
}

}  // namespace

int DrawWrappedText(term::Terminal& t, std::initializer_list<std::string_view> parts,
                    const WrapFrame& frame) {
  return wrapRows(&t, t.size(), parts, frame);
}

int WrappedRows(term::Size grid, std::initializer_list<std::string_view> parts,
                const WrapFrame& frame) {
  return wrapRows(nullptr, grid, parts, frame);
}

}  // namespace widgets
