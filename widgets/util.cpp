#include "widgets/util.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "term/cell_width.h"

namespace widgets {

Point DrawStringAtPoint(term::Terminal& t, std::string_view str, int x, int y, Attribute fg,
                        Attribute bg) {
  const int lastColumn = t.size().width - 1;
  for (size_t pos = 0; pos < str.size();) {
    const char32_t ch = base::decodeUtf8(str, pos);
    const int cells = term::cellWidth(ch);
    t.setCell(x, y, cells == 2 && x == lastColumn ? U' ' : ch, fg, bg);
    x += cells;
  }
  return {x, y};
}

namespace {

// One code point at s[pos]: its bytes and its layout length.
struct Piece {
  size_t bytes;
  size_t length;
  bool wide;
};
Piece pieceAt(std::string_view s, size_t pos) {
  size_t next = pos;
  const bool wide = term::cellWidth(base::decodeUtf8(s, next)) == 2;
  const size_t bytes = next - pos;
  return {bytes, wide ? 2 : bytes, wide};
}

}  // namespace

size_t layoutLength(std::string_view s) {
  size_t length = 0;
  for (size_t pos = 0; pos < s.size();) {
    const Piece p = pieceAt(s, pos);
    pos += p.bytes;
    length += p.length;
  }
  return length;
}

LayoutCut layoutCut(std::string_view s, size_t n) {
  LayoutCut cut;
  while (cut.bytes < s.size() && cut.length < n) {
    const Piece p = pieceAt(s, cut.bytes);
    if (cut.length + p.length <= n) {
      cut.bytes += p.bytes;
      cut.length += p.length;
    } else if (p.wide) {
      cut.space = true;
      ++cut.length;
    } else {
      const size_t part = n - cut.length;  // a character cut at the byte, as bytes count
      cut.bytes += part;
      cut.length += part;
    }
  }
  return cut;
}

std::string layoutTail(std::string_view s, size_t n) {
  const size_t length = layoutLength(s);
  if (length <= n) return std::string(s);
  const LayoutCut skip = layoutCut(s, length - n);
  if (!skip.space) return std::string(s.substr(skip.bytes));
  return " " + std::string(s.substr(skip.bytes + pieceAt(s, skip.bytes).bytes));
}

std::string layoutHead(std::string_view s, size_t n) {
  const LayoutCut cut = layoutCut(s, n);
  std::string out(s.substr(0, cut.bytes));
  if (cut.space) out += ' ';
  return out;
}

void FillWithChar(term::Terminal& t, char32_t r, int x1, int y1, int x2, int y2, Attribute fg,
                  Attribute bg) {
  // Only the part on the grid can change; walking the rest would just be ignored cells.
  const term::Size size = t.size();
  const int xEnd = std::min(x2, size.width - 1), yEnd = std::min(y2, size.height - 1);
  for (int x = std::max(x1, 0); x <= xEnd; ++x)
    for (int y = std::max(y1, 0); y <= yEnd; ++y) t.setCell(x, y, r, fg, bg);
}

void DrawBorder(term::Terminal& t, int x1, int y1, int x2, int y2, Attribute fg, Attribute bg) {
  t.setCell(x1, y1, U'+', fg, bg);
  FillWithChar(t, U'-', x1 + 1, y1, x2 - 1, y1, fg, bg);
  t.setCell(x2, y1, U'+', fg, bg);
  FillWithChar(t, U'|', x1, y1 + 1, x1, y2 - 1, fg, bg);
  FillWithChar(t, U'|', x2, y1 + 1, x2, y2 - 1, fg, bg);
  t.setCell(x1, y2, U'+', fg, bg);
  FillWithChar(t, U'-', x1 + 1, y2, x2 - 1, y2, fg, bg);
  t.setCell(x2, y2, U'+', fg, bg);
}

std::string AlignText(std::string_view txt, int width, TextAlignment align) {
  return AlignTextWithFill(txt, width, align, U' ');
}

namespace {
std::string repeat(const std::string& pad, long count) {
  std::string out;
  for (long i = 0; i < count; ++i) out += pad;
  return out;
}
}  // namespace

std::string AlignTextWithFill(std::string_view txt, int width, TextAlignment align,
                              char32_t fill) {
  const std::string pad = base::encodeUtf8(fill);
  const long surplus = static_cast<long>(width) - static_cast<long>(layoutLength(txt));
  const std::string text(txt);
  switch (align) {
    case TextAlignment::center: {
      const long half = surplus / 2;
      return half > 0 ? repeat(pad, half) + text + repeat(pad, half) : text;
    }
    case TextAlignment::right:
      return surplus > 0 ? repeat(pad, surplus) + text : text;
    case TextAlignment::left:
      break;
  }
  return surplus >= 0 ? text + repeat(pad, surplus) : text;
}

bool KeyIsAlpha(const term::Event& event) {
  const int32_t ch = event.ch;
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

bool KeyIsNumeric(const term::Event& event) { return event.ch >= '0' && event.ch <= '9'; }

bool KeyIsAlphaNumeric(const term::Event& event) {
  return KeyIsAlpha(event) || KeyIsNumeric(event);
}

bool KeyIsSymbol(const term::Event& event) {
  static constexpr std::array<char32_t, 31> symbols = {
      U'!', U'@', U'#', U'$', U'%', U'^', U'&', U'*', U'(', U')', U'-',
      U'_', U'=', U'+', U'[', U']', U'{', U'}', U'|', U';', U':', U'"',
      U'\'', U',', U'<', U'.', U'>', U'/', U'?', U'`', U'~'};
  return std::find(symbols.begin(), symbols.end(), static_cast<char32_t>(event.ch)) !=
         symbols.end();
}

bool KeyIsPrintable(const term::Event& event) {
  const int32_t ch = event.ch;
  if (ch <= 0x20 || (ch >= 0x7F && ch <= 0x9F)) return false;
  return ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
}

}  // namespace widgets
