// Sizes and shares as people read them: bytes in B, KiB, MiB or GiB with one decimal, a
// part of a whole as a percentage with one decimal, and counts grouped by thousands. The browser and `vorp du -h` both
// print them so.
#pragma once

#include <cstdint>
#include <string>

namespace base {

// "0 B", "1023 B", "1.0 KiB", "1.5 MiB", "20.3 GiB" (GiB is the largest unit: "2048.0 GiB").
std::string humanBytes(uint64_t n);

// part of whole as "12.3%"; "0.0%" of nothing.
std::string percentOf(uint64_t part, uint64_t whole);

// 12345678 as "12,345,678".
std::string groupedCount(uint64_t n);

}  // namespace base
