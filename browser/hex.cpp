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
    const char* differs = std::mismatch(d + offset_, d + size, d + offset_ - kPerLine).first;
    offset_ = static_cast<size_t>(differs - d) / kPerLine * kPerLine;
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
