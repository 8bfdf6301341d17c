/*
 * Formats numbers as short text; both fractional forms go through double and are rounded to one
 * decimal by snprintf.
 */
#include "base/byte_size.h"

#include <cstdio>
#include <iterator>
#include <string_view>

namespace base {

std::string humanBytes(uint64_t n) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB"};
  if (n < 1024) return std::to_string(n) + " B";
  double v = double(n);
  size_t unit = 0;
  // The first division gives KiB, so unit starts at 0: 1572864 becomes 1536, then 1.5 with unit 1,
  // "1.5 MiB". The bound keeps larger values in GiB.
  for (v /= 1024; v >= 1024 && unit + 1 < std::size(kUnits); v /= 1024) unit++;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[unit]);
  // A value that rounds up to the next unit reads in it ("1024.0 KiB" is "1.0 MiB").
  if (unit + 1 < std::size(kUnits) && std::string_view(buf).starts_with("1024.0"))
    std::snprintf(buf, sizeof buf, "1.0 %s", kUnits[unit + 1]);
  return buf;
}

std::string percentOf(uint64_t part, uint64_t whole) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", whole ? 100.0 * double(part) / double(whole) : 0.0);
  return buf;
}

std::string groupedCount(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma precedes a digit when the digits left, itself included, are a multiple of three:
    // 1234 breaks at i = 1.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace base
