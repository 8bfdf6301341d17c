#include "widgets/util.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/utf8.h"
#include "term/cell_width.h"

namespace widgets {

Point DrawStringAtPoint(term::Terminal& t, std::string_view str, int x, int y, Attribute fg,
                        Attribute bg) {
  char32_t run[256];  // decoded a run at a time: one call to the back end per run
  size_t n = 0;
  for (size_t pos = 0; pos < str.size();) {
    run[n++] = base::decodeUtf8(str, pos);
    if (n == std::size(run)) {
      x = t.setCells(x, y, {run, n}, fg, bg);
      n = 0;
    }
  }
  if (n > 0) x = t.setCells(x, y, {run, n}, fg, bg);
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

// The first position in [pos, end) that may start a two-cell character, or end (at most
// s.size()): only a byte of 0xE0 or above followed by a continuation byte can (the first
// such character is U+1100), and such a byte always starts a character, as decoding never
// takes it as a continuation. Every byte before it counts one cell. Nothing from end on is
// read, so a cut costs the bytes it keeps, not the bytes after them.
size_t nextWideCandidate(std::string_view s, size_t pos, size_t end) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  for (; pos + 8 <= end; pos += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + pos, 8);
    // Bit 7 of each byte: "0xE0 or above" for a lead, "10xxxxxx" for a continuation. A
    // lead not followed by a continuation decodes as one byte of width 1 and is skipped;
    // the word's last byte is kept whatever follows it.
    const uint64_t lead = w & (w << 1) & (w << 2) & kHigh;
    const uint64_t continuation = w & ~(w << 1) & kHigh;
    uint64_t next = continuation;  // the flag of the byte after, in little-endian order
    if constexpr (std::endian::native == std::endian::little)
      next >>= 8;
    else
      next <<= 8;
    const uint64_t lastByte = std::endian::native == std::endian::little ? uint64_t{0x80} << 56 : uint64_t{0x80};
    if (const uint64_t hit = lead & (next | lastByte); hit != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(hit) : std::countl_zero(hit);
      return pos + static_cast<size_t>(bit / 8);
    }
  }
  while (pos < end && static_cast<unsigned char>(s[pos]) < 0xE0) ++pos;
  return pos;
}

}  // namespace

size_t layoutLength(std::string_view s) {
  size_t length = 0;
  for (size_t pos = 0; pos < s.size();) {
    const size_t candidate = nextWideCandidate(s, pos, s.size());
    length += candidate - pos;
    if (candidate == s.size()) break;
    const Piece p = pieceAt(s, candidate);
    pos = candidate + p.bytes;
    length += p.length;
  }
  return length;
}

LayoutCut layoutCut(std::string_view s, size_t n) {
  LayoutCut cut;
  while (cut.bytes < s.size() && cut.length < n) {
    // Up to the next possible two-cell character a byte is a cell; a character met on the
    // way that does not fit is cut at the byte.
    const size_t end = cut.bytes + std::min(s.size() - cut.bytes, n - cut.length);
    const size_t run = nextWideCandidate(s, cut.bytes, end) - cut.bytes;
    cut.bytes += run;
    cut.length += run;
    if (cut.bytes == s.size() || cut.length == n) break;
    const Piece p = pieceAt(s, cut.bytes);
    if (cut.length + p.length <= n) {
      cut.bytes += p.bytes;
      cut.length += p.length;
    } else if (p.wide) {
      cut.space = true;
      ++cut.length;
    } else {
      const size_t part = n - cut.length;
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
  const int xBegin = std::max(x1, 0), yBegin = std::max(y1, 0);
  const int xEnd = std::min(x2, size.width - 1), yEnd = std::min(y2, size.height - 1);
  if (xBegin > xEnd) return;
  if (term::cellWidth(r) == 2) {  // each cell written over the last one's second half
    for (int y = yBegin; y <= yEnd; ++y)
      for (int x = xBegin; x <= xEnd; ++x) t.setCell(x, y, r, fg, bg);
    return;
  }
  const std::u32string run(static_cast<size_t>(xEnd - xBegin + 1), r);
  for (int y = yBegin; y <= yEnd; ++y) t.setCells(xBegin, y, run, fg, bg);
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
