/*
 * Splits a text into screen rows from byte offsets alone, with no index of rows kept. walk lays
 * out one row through glyphAt until a line break, the full width or the next anchor; rowEnd and
 * glyphs are that same walk with different receivers, so measuring and drawing agree. Going back
 * means finding a block start and walking forward from it.
 */
#include "viewer/text_rows.h"

#include <cstdio>
#include <cstring>

#include "base/utf8.h"
#include "term/cell_width.h"

namespace viewer {

namespace {

constexpr int kTab = 8;

bool isReplacement(std::string_view s) { return s == "\xEF\xBF\xBD"; }

}  // namespace

std::string escapeText(std::string_view bytes, char32_t ch) {
  char buf[16];
  if (bytes.size() == 1) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b < 0x20) return std::string{'^', static_cast<char>('@' + b)};
    if (b == 0x7F) return "^?";
    std::snprintf(buf, sizeof buf, "\\x%02x", b);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(ch));
  return buf;
}

TextRows::TextRows(std::string_view text, int width) : text_(text), width_(width < 1 ? 1 : width) {}

Glyph TextRows::glyphAt(size_t i, int column) const {
  const auto b = static_cast<unsigned char>(text_[i]);
  Glyph g{i, 1, column, 1, Look::plain, b};
  if (b == '\t') {
    // From column 5 a tab takes 3 cells; at column 8 of a width of 10 it takes the 2 that are
    // left.
    g.cells = std::min(kTab - column % kTab, width_ - column);
    g.ch = U' ';
  } else if (b < 0x20 || b == 0x7F) {
    g.look = Look::escape;
    g.cells = 2;
  } else if (b >= 0x80) {
    size_t pos = i;
    const char32_t cp = base::decodeUtf8(text_, pos);
    g.bytes = pos - i;
    g.ch = cp;
    // The decoder gives the replacement character for bad bytes too, so the bytes tell a real
    // U+FFFD from a failure.
    if (cp == base::replacementChar && !isReplacement(text_.substr(i, g.bytes))) {
      g.look = Look::escape;  // a byte that is not UTF-8, one at a time
      g.cells = 4;
    } else if (cp < 0xA0) {
      g.look = Look::escape;  // a C1 control: \u0085
      g.cells = 6;
    } else {
      g.cells = term::cellWidth(cp);
    }
  }
  return g;
}

size_t TextRows::anchor(size_t k) const {
  const size_t at = k * anchorSpacing;
  size_t pos = at;
  while (pos < size() && pos < at + 3 &&
         base::isContinuationByte(static_cast<unsigned char>(text_[pos])))
    ++pos;
  // Without this step a break right at the anchor would begin the next block and show as an empty
  // row.
  if (pos < size() && text_[pos] == '\n') ++pos;
  return pos;
}

size_t TextRows::anchorAfter(size_t pos) const {
  const size_t k = pos / anchorSpacing;
  // pos can lie past the raw place of anchor k but before where it was moved to; then k itself is
  // the next anchor.
  if (k >= 1 && anchor(k) > pos) return std::min(anchor(k), size());
  return std::min(anchor(k + 1), size());
}

size_t TextRows::blockStart(size_t pos) const {
  size_t k = pos / anchorSpacing;
  while (k >= 1 && anchor(k) > pos) --k;
  const size_t from = k == 0 ? 0 : anchor(k);
  if (pos <= from) return from;
  // The search stops short of pos: a break at pos belongs to the row it ends.
  const void* nl = ::memrchr(text_.data() + from, '\n', pos - from);
  return nl ? static_cast<size_t>(static_cast<const char*>(nl) - text_.data()) + 1 : from;
}

template <class Emit>
size_t TextRows::walk(size_t start, Emit&& emit) const {
  const size_t limit = anchorAfter(start);
  int column = 0;
  size_t i = start;
  while (i < limit) {
    if (text_[i] == '\n') return i + 1;
    const Glyph g = glyphAt(i, column);
    // A glyph wider than the whole row is still taken at column 0, or the walk would never
    // advance.
    if (column > 0 && column + g.cells > width_) return i;
    emit(g);
    column += g.cells;
    i += g.bytes;
    // A full row takes the line break after it: a line of exactly the width is one row.
    if (column >= width_) return i < limit && text_[i] == '\n' ? i + 1 : i;
  }
  return i;
}

size_t TextRows::rowEnd(size_t start) const {
  return walk(start, [](const Glyph&) {});
}

size_t TextRows::glyphs(size_t start, std::vector<Glyph>& out) const {
  out.clear();
  return walk(start, [&](const Glyph& g) { out.push_back(g); });
}

size_t TextRows::rowOf(size_t pos) const {
  size_t row = blockStart(pos);
  for (size_t end; (end = rowEnd(row)) <= pos;) row = end;
  return row;
}

size_t TextRows::rowsForward(size_t start, size_t n) const {
  for (size_t end; n > 0 && (end = rowEnd(start)) < size(); --n) start = end;
  return start;
}

size_t TextRows::rowsBack(size_t start, size_t n) const {
  std::vector<size_t> starts;
  while (n > 0 && start > 0) {
    // The rows of the block before start, in one walk of it.
    const size_t block = blockStart(start - 1);
    starts.clear();
    for (size_t row = block; row < start; row = rowEnd(row)) starts.push_back(row);
    // With 10 rows before start and n = 3, this is the eighth; with fewer than n, the walk goes on
    // from the block before.
    if (starts.size() >= n) return starts[starts.size() - n];
    n -= starts.size();
    start = block;
  }
  return start;
}

}  // namespace viewer
