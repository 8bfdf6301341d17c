// Prefix sums over a bucket's sub-buckets' row counts (a Fenwick tree: element i, 1-based,
// holds the sum of the lowbit(i) counts ending at i), so that the rows before sub-bucket i,
// and the sub-bucket holding content row j, take O(log n) instead of a walk over siblings.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace model_detail {

inline size_t lowbit(size_t i) { return i & (~i + 1); }

// Appends one more count.
inline void countsAppend(std::vector<size_t>& t, size_t value) {
  size_t i = t.size() + 1;
  for (size_t k = 1; k < lowbit(i); k <<= 1) value += t[i - k - 1];
  t.push_back(value);
}

// Adds delta (two's complement for a decrease) to count index.
inline void countsAdd(std::vector<size_t>& t, size_t index, size_t delta) {
  for (size_t i = index + 1; i <= t.size(); i += lowbit(i)) t[i - 1] += delta;
}

// Rebuilds the tree from plain counts in place.
inline void countsBuild(std::vector<size_t>& t) {
  for (size_t i = 1; i <= t.size(); ++i)
    if (size_t up = i + lowbit(i); up <= t.size()) t[up - 1] += t[i - 1];
}

// Sum of the first n counts.
inline size_t countsBefore(const std::vector<size_t>& t, size_t n) {
  size_t s = 0;
  for (size_t i = n; i > 0; i -= lowbit(i)) s += t[i - 1];
  return s;
}

// The index whose range of rows holds row j (j below the total), and j's offset in it.
inline std::pair<size_t, size_t> countsFind(const std::vector<size_t>& t, size_t j) {
  size_t step = 1;
  while (step * 2 <= t.size()) step *= 2;
  size_t pos = 0;
  for (; step > 0; step /= 2)
    if (pos + step <= t.size() && t[pos + step - 1] <= j) {
      pos += step;
      j -= t[pos - 1];
    }
  return {pos, j};
}

}  // namespace model_detail
