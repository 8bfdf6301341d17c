// Name search in a bucket's lists, shared by the lookups and the row walks. A list known to
// be sorted is bisected (its equal names are adjacent); any other list is scanned. Either way
// the results are in list order, as a linear scan finds them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "model/tree.h"

namespace model_detail {

inline std::string_view bucketName(const std::unique_ptr<Bucket>& b) { return b->name(); }
inline std::string_view pairKey(const Pair& p) { return p.key(); }

// Indices of the elements named k, in list order.
template <class List, class NameOf>
std::vector<size_t> indicesNamed(const List& list, bool sorted, std::string_view k, NameOf nameOf) {
  std::vector<size_t> out;
  if (sorted) {
    auto it = std::lower_bound(list.begin(), list.end(), k,
                               [&](const auto& e, std::string_view key) { return nameOf(e) < key; });
    for (; it != list.end() && nameOf(*it) == k; ++it) out.push_back(static_cast<size_t>(it - list.begin()));
    return out;
  }
  for (size_t i = 0; i < list.size(); ++i)
    if (nameOf(list[i]) == k) out.push_back(i);
  return out;
}

// Index of the first (or last) element named k, or -1.
template <class List, class NameOf>
ptrdiff_t firstNamed(const List& list, bool sorted, std::string_view k, NameOf nameOf) {
  if (sorted) {
    auto it = std::lower_bound(list.begin(), list.end(), k,
                               [&](const auto& e, std::string_view key) { return nameOf(e) < key; });
    return it != list.end() && nameOf(*it) == k ? it - list.begin() : -1;
  }
  for (size_t i = 0; i < list.size(); ++i)
    if (nameOf(list[i]) == k) return static_cast<ptrdiff_t>(i);
  return -1;
}

template <class List, class NameOf>
ptrdiff_t lastNamed(const List& list, bool sorted, std::string_view k, NameOf nameOf) {
  if (sorted) {
    auto it = std::upper_bound(list.begin(), list.end(), k,
                               [&](std::string_view key, const auto& e) { return key < nameOf(e); });
    return it != list.begin() && nameOf(*(it - 1)) == k ? (it - list.begin()) - 1 : -1;
  }
  for (size_t i = list.size(); i-- > 0;)
    if (nameOf(list[i]) == k) return static_cast<ptrdiff_t>(i);
  return -1;
}

}  // namespace model_detail
