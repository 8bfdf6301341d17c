#include "widgets/hex_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace widgets {

namespace {

constexpr size_t kDumpRow = 16;
constexpr size_t kGroup = 8;  // bytes between the extra spaces

std::string offsetText(size_t offset) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%08zx", offset);
  return buf;
}

// The first byte from pos on (pos >= kDumpRow) that differs from the one a row before it,
// or size. The run is compared a block at a time (memcmp) before the byte that ends it is
// looked for: a long run of equal rows is the one thing the dump reads without showing.
size_t runEnd(const char* d, size_t pos, size_t size) {
  constexpr size_t kBlock = 4096;
  while (size - pos >= kBlock && std::memcmp(d + pos, d + pos - kDumpRow, kBlock) == 0)
    pos += kBlock;
  const char* stop = d + std::min(size, pos + kBlock);
  return static_cast<size_t>(std::mismatch(d + pos, stop, d + pos - kDumpRow).first - d);
}

}  // namespace

std::string hexRow(size_t offset, std::string_view bytes, size_t perRow) {
  static const char digits[] = "0123456789abcdef";
  std::string line = offsetText(offset) + "  ";
  std::string ascii;
  for (size_t i = 0; i < perRow; ++i) {
    if (i > 0 && i % kGroup == 0) line += ' ';
    if (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      line += digits[b >> 4];
      line += digits[b & 0xF];
      line += ' ';
      ascii += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    } else {
      line += "   ";
    }
  }
  return line + " |" + ascii + "|";
}

size_t hexRowWidth(size_t perRow) {
  const size_t gaps = perRow ? (perRow - 1) / kGroup : 0;
  return 8 + 2 + 3 * perRow + gaps + 2 + perRow + 1;
}

size_t hexBytesPerRow(int width) {
  size_t n = 1;
  while (hexRowWidth(n + 1) <= static_cast<size_t>(std::max(width, 0))) ++n;
  return n >= kGroup ? n / kGroup * kGroup : n;
}

std::optional<std::string> HexDump::next() {
  if (ended_ || data_.empty()) return std::nullopt;
  const size_t size = data_.size();
  if (offset_ >= size) {
    ended_ = true;
    return offsetText(size);
  }
  const char* d = data_.data();
  if (offset_ >= kDumpRow && size - offset_ >= kDumpRow &&
      std::memcmp(d + offset_, d + offset_ - kDumpRow, kDumpRow) == 0) {
    // Every byte equal to the one a row earlier continues the run; a last partial row is
    // printed even when it matches.
    offset_ = runEnd(d, offset_, size) / kDumpRow * kDumpRow;
    return "*";
  }
  const size_t n = std::min(kDumpRow, size - offset_);
  std::string line = hexRow(offset_, data_.substr(offset_, n), kDumpRow);
  offset_ += n;
  return line;
}

}  // namespace widgets
