// Candidate positions are found sixteen at a time: a position qualifies when the hay shows
// the text's first byte there and its last byte m - 1 further on (either case of each when
// case is ignored); only candidates are compared in full. Every load lies inside the hay,
// so a value that ends at the end of the map is never read past.
#include "model/match.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool isLower(uint8_t c) { return c >= 'a' && c <= 'z'; }
uint8_t lower(uint8_t c) { return isUpper(c) ? uint8_t(c | 0x20) : c; }
uint8_t upperOf(uint8_t c, bool fold) { return fold && isLower(c) ? uint8_t(c & ~0x20) : c; }

// Below this many bytes the scalar path walks positions itself instead of calling memmem.
constexpr size_t kShortHay = 64;

}  // namespace

Needle::Needle(std::string text)
    : text_(std::move(text)), fold_(std::none_of(text_.begin(), text_.end(), [](char c) { return isUpper(uint8_t(c)); })) {
  const uint8_t f = text_.empty() ? 0 : uint8_t(text_.front());
  const uint8_t l = text_.empty() ? 0 : uint8_t(text_.back());
  first_ = f;
  last_ = l;
  firstAlt_ = upperOf(f, fold_);
  lastAlt_ = upperOf(l, fold_);
}

bool Needle::restMatches(const uint8_t* p) const {
  const size_t m = text_.size();
  const auto* t = reinterpret_cast<const uint8_t*>(text_.data());
  if (!fold_) return std::memcmp(p + 1, t + 1, m - 1) == 0;
  for (size_t j = 1; j < m; ++j)
    if (lower(p[j]) != t[j]) return false;
  return true;
}

bool Needle::foundInScalar(const uint8_t* hay, size_t n) const {
  const size_t m = text_.size();
  if (m == 0) return true;
  if (n < m) return false;
  if (!fold_ && n >= kShortHay) return ::memmem(hay, n, text_.data(), m) != nullptr;
  for (size_t i = 0; i + m <= n; ++i) {
    const uint8_t a = hay[i], b = hay[i + m - 1];
    if ((a == first_ || a == firstAlt_) && (b == last_ || b == lastAlt_) && restMatches(hay + i)) return true;
  }
  return false;
}

#if defined(__SSE2__)

bool Needle::foundIn(const uint8_t* hay, size_t n) const {
  const size_t m = text_.size();
  if (m == 0) return true;
  if (n < m) return false;
  if (n < 16) return foundInScalar(hay, n);

  const __m128i f = _mm_set1_epi8(char(first_)), fa = _mm_set1_epi8(char(firstAlt_));
  const __m128i l = _mm_set1_epi8(char(last_)), la = _mm_set1_epi8(char(lastAlt_));
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto firstAt = [&](const uint8_t* p) {
    const __m128i v = load(p);
    return _mm_or_si128(_mm_cmpeq_epi8(v, f), _mm_cmpeq_epi8(v, fa));
  };
  auto lastAt = [&](const uint8_t* p) {
    const __m128i v = load(p);
    return _mm_or_si128(_mm_cmpeq_epi8(v, l), _mm_cmpeq_epi8(v, la));
  };
  // Bit j of mask: a candidate at base + j.
  auto verify = [&](const uint8_t* base, unsigned mask) {
    for (; mask; mask &= mask - 1)
      if (restMatches(base + __builtin_ctz(mask))) return true;
    return false;
  };

  const size_t positions = n - m + 1;
  if (positions >= 16) {
    auto block = [&](size_t i) {
      const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(firstAt(hay + i), lastAt(hay + i + m - 1))));
      return mask && verify(hay + i, mask);
    };
    size_t i = 0;
    for (; i + 16 <= positions; i += 16)
      if (block(i)) return true;
    // The last positions again in one block that ends with the hay (overlap is harmless).
    return i < positions && block(positions - 16);
  }
  // Fewer than 16 positions in at least 16 bytes: every first byte lies in the hay's first
  // 16 bytes and every last byte in its last 16, which start s positions further on.
  const unsigned firsts = unsigned(_mm_movemask_epi8(firstAt(hay)));
  const unsigned lasts = unsigned(_mm_movemask_epi8(lastAt(hay + n - 16)));
  const size_t s = m - 1 - (n - 16);
  const unsigned mask = firsts & (lasts >> s) & ((1u << positions) - 1);
  return mask && verify(hay, mask);
}

#else

bool Needle::foundIn(const uint8_t* hay, size_t n) const { return foundInScalar(hay, n); }

#endif
