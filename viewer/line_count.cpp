/*
 * Counts newlines sixteen bytes at a time where SSE2 is there, and keeps a running total at each
 * chunk's start, so that a line number needs a recount of less than one chunk.
 */
#include "viewer/line_count.h"

#include <algorithm>

#include "base/read_ahead.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace viewer {

size_t countLineBreaks(const char* p, size_t n) {
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    count += static_cast<size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl)))));
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

void LineCount::countUntil(std::chrono::steady_clock::time_point deadline) {
  do {
    const size_t from = counted();
    if (from >= text_.size()) return;
    const size_t n = std::min(chunk, text_.size() - from);
    // Every fourth chunk asks for the next eight, so the range asked for stays ahead of the count.
    if (from % (4 * chunk) == 0) base::readAhead(text_.substr(from, 8 * chunk));
    before_.push_back(before_.back() + countLineBreaks(text_.data() + from, n));
  } while (std::chrono::steady_clock::now() < deadline);
}

std::optional<uint64_t> LineCount::lineAt(size_t pos) const {
  const size_t k = pos / chunk;
  if (k >= before_.size()) return std::nullopt;
  return before_[k] + countLineBreaks(text_.data() + k * chunk, pos - k * chunk) + 1;
}

std::optional<uint64_t> LineCount::lines() const {
  if (!done()) return std::nullopt;
  const bool openLast = !text_.empty() && text_.back() != '\n';
  return breaksSoFar() + (openLast ? 1 : 0);
}

}  // namespace viewer
