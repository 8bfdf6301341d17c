// Candidate positions are found a vector at a time (32 bytes with AVX2, 16 with SSE2, the
// widest this machine has, chosen once per text): a position qualifies when the hay shows
// the bytes of the text's two probes (model/match.h) at their places, and only candidates
// are compared in full. Every load lies inside the hay, so a value that ends at the end of
// the map is never read past.
#include "model/match.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DUNSKIP_MATCH_X86 1
#endif

using match_detail::Probes;

namespace {

bool isUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool isLower(uint8_t c) { return c >= 'a' && c <= 'z'; }
uint8_t lower(uint8_t c) { return isUpper(c) ? uint8_t(c | 0x20) : c; }
uint8_t upperOf(uint8_t c, bool fold) { return fold && isLower(c) ? uint8_t(c & ~0x20) : c; }

// Below this many bytes the scalar search walks positions itself instead of calling memmem.
constexpr size_t kShortHay = 64;

// How common a byte is in typical keys and values, the most common first: text by its
// letters' frequency, digits, white space and punctuation, the bytes of binary numbers.
// Bytes not listed count as rare. Ranked, not measured: only the order matters.
constexpr char kCommonFirst[] =
    " etaoinsrhldcumfpgwybvkxjqz\x00"
    "0123456789\n.,-_/:\"'=;\t()<>{}[]\xff"
    "ETAOINSRHLDCUMFPGWYBVKXJQZ\r!?*#@&%+$|\\~^`";

constexpr std::array<uint8_t, 256> kCommonness = [] {
  std::array<uint8_t, 256> c{};
  constexpr size_t n = sizeof kCommonFirst - 1;
  for (size_t i = 0; i < n; ++i) c[uint8_t(kCommonFirst[i])] = uint8_t(n - i);
  return c;
}();

// How common the text's byte c is as the hay shows it: both cases of a letter when case is
// ignored.
unsigned commonness(uint8_t c, bool fold) {
  const uint8_t alt = upperOf(c, fold);
  return kCommonness[c] + (alt != c ? kCommonness[alt] : 0);
}

Probes probesFor(const std::string& text, bool fold) {
  Probes q;
  q.m = text.size();
  q.fold = fold;
  if (text.empty()) return q;
  // The rarest byte and, at another place, the next rarest; among equals the first and
  // the last, which are spread furthest.
  auto rarity = [&](size_t i) { return commonness(uint8_t(text[i]), fold); };
  size_t best = 0;
  for (size_t i = 1; i < q.m; ++i)
    if (rarity(i) < rarity(best)) best = i;
  size_t second = best;
  for (size_t i = q.m; i-- > 0;)
    if (i != best && (second == best || rarity(i) < rarity(second))) second = i;
  q.at1 = std::min(best, second);
  q.at2 = std::max(best, second);
  q.byte1 = uint8_t(text[q.at1]);
  q.byte2 = uint8_t(text[q.at2]);
  q.alt1 = upperOf(q.byte1, fold);
  q.alt2 = upperOf(q.byte2, fold);
  return q;
}

// The text (its q.m bytes at text) equals the hay's bytes at p.
inline bool sameText(const Probes& q, const uint8_t* text, const uint8_t* p) {
  if (!q.fold) return std::memcmp(p, text, q.m) == 0;
  for (size_t j = 0; j < q.m; ++j)
    if (lower(p[j]) != text[j]) return false;
  return true;
}

constexpr size_t npos = Needle::npos;

size_t scanScalar(const Probes& q, const uint8_t* text, const uint8_t* hay, size_t n) {
  if (!q.fold && n >= kShortHay) {
    const void* at = ::memmem(hay, n, text, q.m);
    return at ? size_t(static_cast<const uint8_t*>(at) - hay) : npos;
  }
  for (size_t i = 0; i + q.m <= n; ++i) {
    const uint8_t a = hay[i + q.at1], b = hay[i + q.at2];
    if ((a == q.byte1 || a == q.alt1) && (b == q.byte2 || b == q.alt2) &&
        sameText(q, text, hay + i))
      return i;
  }
  return npos;
}

#if DUNSKIP_MATCH_X86

// Each width's scan is compiled for its own instruction set: the AVX2 one runs only where
// the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif
namespace sse2 {
struct Ops {
  using V = __m128i;
  static constexpr size_t W = 16;
  static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static V splat(uint8_t c) { return _mm_set1_epi8(char(c)); }
  static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V either(V a, V b) { return _mm_or_si128(a, b); }
  static V both(V a, V b) { return _mm_and_si128(a, b); }
  static uint32_t mask(V a) { return uint32_t(_mm_movemask_epi8(a)); }
};
#include "model/match_scan.inc"
}  // namespace sse2
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
struct Ops {
  using V = __m256i;
  static constexpr size_t W = 32;
  static V load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static V splat(uint8_t c) { return _mm256_set1_epi8(char(c)); }
  static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V either(V a, V b) { return _mm256_or_si256(a, b); }
  static V both(V a, V b) { return _mm256_and_si256(a, b); }
  static uint32_t mask(V a) { return uint32_t(_mm256_movemask_epi8(a)); }
};
#include "model/match_scan.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

}  // namespace

Needle::Needle(std::string text)
    : text_(std::move(text)),
      fold_(std::none_of(text_.begin(), text_.end(), [](char c) { return isUpper(uint8_t(c)); })),
      width_(widest()),
      probes_(probesFor(text_, fold_)) {}

Needle::Width Needle::widest() {
#if DUNSKIP_MATCH_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Width::Avx2;
  if (__builtin_cpu_supports("sse2")) return Width::Sse2;
#endif
  return Width::Scalar;
}

size_t Needle::find(const uint8_t* hay, size_t n, Width most) const {
  const size_t m = text_.size();
  if (m == 0) return 0;
  if (n < m) return npos;
  const auto* text = reinterpret_cast<const uint8_t*>(text_.data());
  most = std::min(most, width_);
#if DUNSKIP_MATCH_X86
  if (most == Width::Avx2 && n >= avx2::Ops::W) return avx2::scan(probes_, text, hay, n);
  if (most >= Width::Sse2 && n >= sse2::Ops::W) return sse2::scan(probes_, text, hay, n);
#endif
  return scanScalar(probes_, text, hay, n);
}
