#include "viewer/value_find.h"

#include <algorithm>

#include "base/read_ahead.h"

namespace viewer {

ValueFind::ValueFind(std::string_view text, std::string needle, size_t from,
                     FindDirection direction)
    : text_(text),
      needle_(std::move(needle)),
      direction_(direction),
      from_(std::min(from, text.size())) {
  if (needle_.text().empty() || needle_.text().size() > text_.size()) ended_ = true;
}

size_t ValueFind::firstIn(size_t lo, size_t hi) const {
  const size_t m = needle_.text().size();
  const size_t end = std::min(hi + m - 1, text_.size());
  if (lo >= hi || end < lo + m) return Needle::npos;
  const size_t at = needle_.find(reinterpret_cast<const uint8_t*>(text_.data()) + lo, end - lo);
  return at == Needle::npos ? at : lo + at;
}

size_t ValueFind::lastIn(size_t lo, size_t hi) const {
  // A block at a time from the top down, so that a text with matches everywhere costs a
  // block of them, not the slice's.
  constexpr size_t kBlock = 4096;
  while (hi > lo) {
    const size_t bottom = hi - lo > kBlock ? hi - kBlock : lo;
    size_t last = Needle::npos;
    for (size_t from = bottom, at; (at = firstIn(from, hi)) != Needle::npos; from = at + 1)
      last = at;
    if (last != Needle::npos) return last;
    hi = bottom;
  }
  return Needle::npos;
}

bool ValueFind::step() {
  if (ended_) return true;
  // Start positions run over [0, size]: the search covers (from, size] then [0, from] in
  // the order of its direction, as one distance `done_` from the start.
  const size_t total = text_.size() + 1;
  const size_t n = std::min(slice, total - done_);
  size_t at = Needle::npos;
  bool wrapped = false;
  if (direction_ == FindDirection::forward) {
    // Positions from_ + done_ .. on, modulo total.
    const size_t lo = (from_ + done_) % total;
    const size_t hi = std::min(lo + n, total);
    base::readAhead(
        text_.substr(std::min(lo, text_.size()), 2 * slice));  // this slice and the next
    at = firstIn(lo, hi);
    wrapped = lo < from_;                     // the second lap
    if (at == Needle::npos && hi - lo < n) {  // the slice goes round the end
      at = firstIn(0, n - (hi - lo));
      wrapped = true;
    }
  } else {
    // Positions from_ - 1 - done_ .. down, modulo total.
    const size_t top = (from_ + total - done_) % total;  // one past the slice's last position
    const size_t hiEnd = top == 0 ? total : top;
    const size_t lo = hiEnd >= n ? hiEnd - n : 0;
    const size_t ahead = lo > slice ? lo - slice : 0;
    base::readAhead(text_.substr(std::min(ahead, text_.size()), hiEnd - ahead));
    at = lastIn(lo, hiEnd);
    wrapped = hiEnd > from_;  // the second lap
    if (at == Needle::npos && hiEnd - lo < n) {
      at = lastIn(total - (n - (hiEnd - lo)), total);
      wrapped = true;
    }
  }
  done_ += n;
  if (at != Needle::npos) {
    result_ = FindResult{at, wrapped};
    ended_ = true;
  } else if (done_ >= total) {
    ended_ = true;
  }
  return ended_;
}

int ValueFind::percent() const {
  const size_t total = text_.size() + 1;
  return static_cast<int>(static_cast<double>(done_) * 100 / static_cast<double>(total));
}

}  // namespace viewer
