// The splits of a go-to text are tried as a walk from the top level on a stack of its own:
// a step is a bucket reached by the names so far and the text left after them; it offers
// the rest as the last name, and goes on into every bucket a name up to one of the
// separators ahead names. Only names of existing buckets lead on, so a text of a few
// separators costs a few lookups; a bound on the lookups keeps texts made to branch at
// every separator cheap too.
#include "model/go_to.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/search.h"
#include "vorp/vorp.h"

namespace {

using vorp::Bytes;

constexpr std::string_view kSeparators[] = {"→", "->", "/"};
constexpr int kLookups = 4096;

// A separator's token in the text, at [at, at + size).
struct Separator {
  size_t at;
  size_t size;
};

std::vector<Separator> separatorsIn(std::string_view text) {
  std::vector<Separator> out;
  for (size_t i = 0; i < text.size();) {
    size_t size = 0;
    for (std::string_view s : kSeparators)
      if (text.substr(i).starts_with(s)) {
        size = s.size();
        break;
      }
    if (size) {
      out.push_back({i, size});
      i += size;
    } else {
      ++i;
    }
  }
  return out;
}

// Where a name before the separator ends and the one after it begins: without every space
// around it, or without the one space on each side that a shown path puts there (so that
// a name ending or starting in a space is still reached).
std::vector<std::pair<size_t, size_t>> cutsAt(std::string_view text, size_t from, Separator s) {
  size_t end = s.at, start = s.at + s.size;
  while (end > from && text[end - 1] == ' ') --end;
  while (start < text.size() && text[start] == ' ') ++start;
  std::vector<std::pair<size_t, size_t>> cuts{{end, start}};
  const size_t oneEnd = s.at > from && text[s.at - 1] == ' ' ? s.at - 1 : s.at;
  const size_t after = s.at + s.size;
  const size_t oneStart = after < text.size() && text[after] == ' ' ? after + 1 : after;
  if (oneEnd != end || oneStart != start) cuts.emplace_back(oneEnd, oneStart);
  return cuts;
}

struct Step {
  vorp::Bucket* bucket;
  Path names;   // the buckets from the top level to bucket
  size_t from;  // where the text left begins
};

// How good a candidate is: an entry named exactly, a path from the top level, more names.
using Rank = std::tuple<bool, bool, size_t>;

class Splits {
 public:
  Splits(vorp::Tx& tx, std::string_view text) : tx_(tx), text_(text), seps_(separatorsIn(text)) {}

  bool hasSeparator() const { return !seps_.empty(); }

  void walk() {
    std::vector<Step> todo{{tx_.Root(), {}, 0}};
    while (!todo.empty() && lookups_ < kLookups) {
      Step step = std::move(todo.back());
      todo.pop_back();
      offerRest(step);
      for (const Separator& s : seps_) {
        if (s.at < step.from) continue;
        for (auto [end, start] : cutsAt(text_, step.from, s)) {
          const std::string name(text_.substr(step.from, end - step.from));
          ++lookups_;
          vorp::Bucket* child = step.bucket->Nested(Bytes::of(name));
          if (!child) continue;
          Path names = step.names;
          names.push_back(name);
          todo.push_back({child, std::move(names), start});
        }
      }
    }
  }

  // The whole text as an entry of the cursor's bucket b, named exactly.
  void offerWhole(vorp::Bucket* b, const Path& bucket) {
    if (!b || bucket.empty()) return;  // the top level's was offered by the walk
    const Bytes key = Bytes::of(text_);
    if (!b->Nested(key) && b->Get(key).absent()) return;
    Path p = bucket;
    p.emplace_back(text_);
    offer(true, false, std::move(p));
  }

  GoToResult result() const {
    if (best_) return {GoToOutcome::Found, best_->second};
    return {reachedBucket_ ? GoToOutcome::NotFound : GoToOutcome::NoPath, {}};
  }

 private:
  // The rest of the text as the last name in step's bucket: an entry of that name, or the
  // first one after it. Only a name without a separator is sought (one holding a separator
  // names an entry exactly or nothing), and never at the top level: sought there, any text
  // would land on some bucket.
  void offerRest(const Step& step) {
    const std::string rest(text_.substr(step.from));
    const Bytes key = Bytes::of(rest);
    ++lookups_;
    const bool top = step.names.empty();
    const bool exact = step.bucket->Nested(key) || (!top && step.bucket->Get(key).present());
    Path p = step.names;
    if (exact) {
      p.push_back(rest);
      offer(true, true, std::move(p));
      return;
    }
    if (top || std::ranges::any_of(seps_, [&](const Separator& s) { return s.at >= step.from; }))
      return;
    reachedBucket_ = true;
    vorp::Cursor c = step.bucket->Cursor();
    auto [k, v] = c.Seek(key);
    if (k.absent()) return;
    p.push_back(k.str());
    offer(false, true, std::move(p));
  }

  // The rank counts the names of path.
  void offer(bool exact, bool fromTop, Path path) {
    const Rank rank{exact, fromTop, path.size()};
    if (!best_ || rank > best_->first) best_.emplace(rank, std::move(path));
  }

  vorp::Tx& tx_;
  std::string_view text_;
  std::vector<Separator> seps_;
  int lookups_ = 0;
  bool reachedBucket_ = false;  // some split named existing buckets
  std::optional<std::pair<Rank, Path>> best_;
};

}  // namespace

GoToResult goToTarget(vorp::Tx& tx, const Path& bucket, std::string_view text) {
  Splits splits(tx, text);
  if (!splits.hasSeparator()) {
    std::optional<Path> p = seekEntry(tx, bucket, text);
    if (!p) return {GoToOutcome::NotFound, {}};
    return {GoToOutcome::Found, std::move(*p)};
  }
  splits.walk();
  splits.offerWhole(vorp::WalkPath(tx, bucket).bucket, bucket);
  return splits.result();
}
