#include "browser/hex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPerLine = 16;

std::string offsetText(size_t offset) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%08zx", offset);
  return buf;
}

// The first byte from pos on (pos >= kPerLine) that differs from the one a line before it,
// or size. The run is compared a block at a time (memcmp) before the byte that ends it is
// looked for: a long run of equal lines is the one thing the dump reads without showing.
size_t runEnd(const char* d, size_t pos, size_t size) {
  constexpr size_t kBlock = 4096;
  while (size - pos >= kBlock && std::memcmp(d + pos, d + pos - kPerLine, kBlock) == 0)
    pos += kBlock;
  const char* stop = d + std::min(size, pos + kBlock);
  return static_cast<size_t>(std::mismatch(d + pos, stop, d + pos - kPerLine).first - d);
}

}  // namespace

std::optional<std::string> HexDump::next() {
  if (ended_ || data_.empty()) return std::nullopt;
  const size_t size = data_.size();
  if (offset_ >= size) {
    ended_ = true;
    return offsetText(size);
  }
  const char* d = data_.data();
  if (offset_ >= kPerLine && size - offset_ >= kPerLine && std::memcmp(d + offset_, d + offset_ - kPerLine, kPerLine) == 0) {
    // Every byte equal to the one a line earlier continues the run; a last partial line
    // is printed even when it matches.
    offset_ = runEnd(d, offset_, size) / kPerLine * kPerLine;
    return "*";
  }
  static const char digits[] = "0123456789abcdef";
  const size_t n = std::min(kPerLine, size - offset_);
  std::string line = offsetText(offset_) + "  ";
  std::string ascii;
  for (size_t i = 0; i < kPerLine; ++i) {
    if (i == kPerLine / 2) line += ' ';
    if (i < n) {
      const auto b = static_cast<unsigned char>(d[offset_ + i]);
      line += digits[b >> 4];
      line += digits[b & 0xF];
      line += ' ';
      ascii += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    } else {
      line += "   ";
    }
  }
  offset_ += n;
  return line + " |" + ascii + "|";
}
