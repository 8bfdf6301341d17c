#include "vorptool/place.h"

#include "base/quote.h"

namespace vorptool {

std::string shownName(std::string_view name) {
  // Quoted also where a name would read as two (a '/' joins a path) or as empty, and where
  // a backslash would read as an escape; otherwise the rule every message uses.
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos)
    return base::quoteString(name);
  return base::quoteIfUnprintable(name);
}

std::string shownPath(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : "/") + shownName(n);
  return s;
}

Reached reach(vorp::Tx& tx, const std::vector<std::string>& names, bool create) {
  // The engine's walk as far as the names lead; with create, each missing one is made and
  // the walk goes on from it.
  vorp::Bucket* from = tx.Root();
  for (size_t i = 0;;) {
    const vorp::PathWalk walk = vorp::WalkPath(from, std::span(names).subspan(i));
    auto placeOf = [&](vorp::Bucket* b) { return Place(tx, b == tx.Root() ? nullptr : b); };
    if (walk.bucket) return {placeOf(walk.bucket), ""};
    i += walk.missing;
    const Place at = placeOf(walk.reached);
    const std::vector<std::string> upTo(names.begin(), names.begin() + long(i) + 1);
    // A pair of that name ends the path whether or not the buckets may be made.
    if (!walk.reached->Get(vorp::Bytes::of(names[i])).absent())
      return {at, "a pair, not a bucket: " + shownPath(upTo)};
    if (!create) return {at, "no bucket " + shownPath(upTo)};
    auto [made, err] = at.create(vorp::Bytes::of(names[i]));
    if (err) return {at, shownPath(upTo) + ": " + err.message()};
    from = made;
    ++i;
  }
}

}  // namespace vorptool

