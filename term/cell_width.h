// How many cells a code point takes on the grid. The one table every drawing and layout
// rule asks, so that the cells text takes and the cells a back end fills always agree.
#pragma once

#include <array>
#include <cstdint>

namespace term {

namespace cell_width_detail {
// Bit c set for each code point c below U+10000 that takes two cells.
extern const std::array<uint64_t, 0x10000 / 64> wideBmp;
int astralWidth(char32_t cp);
}  // namespace cell_width_detail

// 2 for the characters terminals draw two cells wide (East Asian wide and fullwidth
// forms, most emoji), 1 for every other code point: those take one cell, drawn as
// themselves or, when they have no width of their own (controls, combining marks), as
// U+FFFD. Inline and without a search below U+10000, where nearly all drawn text lies
// (U+FFFD too, which every invalid byte becomes).
inline int cellWidth(char32_t cp) {
  // One look-up, no branch that text of mixed scripts (or invalid bytes) would mispredict.
  if (cp < 0x10000) return 1 + static_cast<int>((cell_width_detail::wideBmp[cp / 64] >> (cp % 64)) & 1);
  return cell_width_detail::astralWidth(cp);
}

}  // namespace term
