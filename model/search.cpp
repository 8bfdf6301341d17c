// The search is a walk with one frame per bucket level, each frame a cursor over its bucket
// that makes one or two passes (sub-buckets, pairs, or both at once). Going forward from a
// fresh bucket one pass serves both kinds: a pair that matches is only kept, because the
// sub-buckets after it in key order still come before it in tree order; a sub-bucket that
// matches (by name or inside) wins at once. Going backward the roles turn: a pair that
// matches wins at once, a sub-bucket's match is kept while the pairs before it are read.
//
// A search from an item is two walks: from the item to the end of the file, then (wrapped)
// from the start back to the item. The frames of the item's ancestors (its chain) bound
// their passes by the chain's keys, so neither walk reads an entry twice.
//
// A walk pauses at every progress point and once a step's time is up, always between two
// entries or inside one scan of bytes (a run of pairs, a value): a scan bigger than a slice
// goes a slice at a time, its pages read ahead, and the entry it belongs to is held in its
// frame until the scan is done, so a pause never costs more than a slice, however long the
// value, and the walk resumes where it paused.
#include "model/search.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/path.h"
#include "base/read_ahead.h"
#include "vorp/fatal.h"
#include "vorp/vorp.h"

using vorp::Bytes;

namespace search_detail {

// A progress point comes after this many entries, or sooner once this many bytes were read
// (big values), so that a caller's redraws keep their pace.
constexpr uint64_t kProgressEvery = 4096;
constexpr uint64_t kProgressBytes = uint64_t(1) << 20;
// Bytes scanned between two looks at the clock, and read ahead of the scan: a slice of a
// value whose pages are not in the page cache still costs only milliseconds.
constexpr size_t kScanSlice = size_t(256) << 10;
constexpr size_t kReadAhead = size_t(8) << 20;

constexpr unsigned kClockEvery = 16;

using Clock = std::chrono::steady_clock;

enum class Kinds { Subs, Pairs, Both };

// One pass of a frame over its bucket, in the search's direction.
struct Pass {
  Kinds kinds = Kinds::Both;
  Bytes after;      // present: start after this key (else at the first / last entry)
  Bytes bound;      // present: stop at this key ...
  bool through = false;  // ... after reading it (else before)
};

struct Found {
  Path path;
  MatchPlace place;
};

struct Frame {
  Frame(vorp::Bucket* b, bool t, Bytes n) : bucket(b), top(t), cursor(b->Cursor()), name(n) {}

  vorp::Bucket* bucket;
  bool top;  // bucket is the top level (Tx::Root), which holds no pairs
  vorp::Cursor cursor;
  Bytes name;            // the key in the parent (views stay valid for the transaction)
  Pass passes[2];
  int passCount = 1;
  int pass = 0;
  Kinds kinds = Kinds::Both;  // the current pass's, narrowed once a match is kept
  bool positioned = false;
  // Entries still to read one at a time: the rest of a run of pairs whose bytes hold the
  // text somewhere.
  size_t single = 0;
  // Backward: whether the parent reads this bucket's name once its contents are done.
  bool nameAfter = true;
  std::optional<Found> kept;
  Bytes key, value;           // the current entry
  // A pause came inside a scan of the current entry's bytes: before its run was looked at
  // (held), or before its key and value were matched (checking).
  bool held = false;
  bool checking = false;

  const Pass& current() const { return passes[pass]; }
  void setPasses(std::initializer_list<Pass> ps) {
    passCount = 0;
    for (const Pass& p : ps) passes[passCount++] = p;
    pass = 0;
    kinds = passes[0].kinds;
    positioned = false;
  }
};

enum class Step { Entry, End, Pause };
enum class Hit { yes, no, later };
enum class SearchWalkEnd { found, none, pause };

class Walk {
 public:
  Walk(vorp::Tx& tx, SearchDirection dir, const Needle& needle)
      : tx_(tx), forward_(dir == SearchDirection::Forward), needle_(needle) {}

  // Sets out the walk after (before) the item at from; chain is the buckets on its path
  // and fromIsPair what it names.
  void fromItem(const Path& from, const std::vector<vorp::Bucket*>& chain, bool fromIsPair);
  // Sets out the walk from the start (end) of the file up to and including from; an empty
  // from: the whole file.
  void toItem(const Path& from, bool fromIsPair);
  // Walks on until a match, the walk's end, a progress point or deadline.
  SearchWalkEnd run(Clock::time_point deadline);
  const SearchProgress& counts() const { return counts_; }

  Found found;

 private:
  Frame& push(vorp::Bucket* b, Bytes name) {
    frames_.emplace_back(b, frames_.empty(), name);
    return frames_.back();
  }
  // Frame passes for a bucket met on the way, whose contents are all read.
  void setFresh(Frame& f) const;
  Step step(Frame& f);
  // Counts entries read; a progress point pauses the walk at the next entry.
  void count(uint64_t entries, uint64_t bytes);
  void count(const SearchProgress& more) { count(more.entries, more.bytes); }
  // A pause is due: a progress point was passed or the step's time is up (the clock is read
  // every few entries only: a run of pairs is passed over in less time than a read takes).
  bool pauseDue() { return pause_ || (++ticks_ % kClockEvery == 0 && Clock::now() >= deadline_); }
  // Whether bytes hold the text; later when the step's time ran out part-way (the same
  // bytes, asked again, go on from there).
  Hit scan(Bytes bytes);
  // Moves f's cursor over (the first entries of) run, whose pairs need no reading one by
  // one; what it passed over.
  SearchProgress skipRun(Frame& f, const vorp::Cursor::Run& run) const;
  Hit checkPair(Frame& f, Found& out);
  Path pathTo(Bytes last) const;

  vorp::Tx& tx_;
  const bool forward_;
  const Needle& needle_;
  SearchProgress counts_;
  Clock::time_point deadline_;
  unsigned ticks_ = 0;
  bool pause_ = false;
  // The scan part-way: its bytes and how many of them are done.
  const uint8_t* scanData_ = nullptr;
  size_t scanSize_ = 0, scanDone_ = 0;
  // The counts that call progress next, whichever comes first.
  uint64_t entriesAt_ = kProgressEvery, bytesAt_ = kProgressBytes;
  std::vector<Frame> frames_;
  // The contents of the buckets this walk has entered: a damaged file whose buckets share
  // pages stops the program rather than making the walk read them again and again.
  vorp::SeenBuckets seen_;
  // The walk toward an item: the item's path and what it names, for the chain frames.
  const Path* target_ = nullptr;
  bool targetIsPair = false;
  void setChain(Frame& f, size_t level);
};

Bytes bytesOf(const std::string& s) { return Bytes::of(s); }

void Walk::setFresh(Frame& f) const {
  const Kinds k = f.top ? Kinds::Subs : Kinds::Both;
  f.setPasses({Pass{k, {}, {}, false}});
}

Path Walk::pathTo(Bytes last) const {
  Path p;
  p.reserve(frames_.size());
  for (size_t i = 1; i < frames_.size(); ++i) p.push_back(frames_[i].name.str());
  p.push_back(last.str());
  return p;
}

Hit Walk::checkPair(Frame& f, Found& out) {
  if (needle_.foundIn(f.key.data(), f.key.size())) {
    out = {pathTo(f.key), MatchPlace::Key};
    return Hit::yes;
  }
  const Hit h = scan(f.value);
  if (h == Hit::yes) out = {pathTo(f.key), MatchPlace::Value};
  return h;
}

Hit Walk::scan(Bytes bytes) {
  if (bytes.size() <= kScanSlice)
    return needle_.foundIn(bytes.data(), bytes.size()) ? Hit::yes : Hit::no;
  if (scanData_ != bytes.data() || scanSize_ != bytes.size()) {
    scanData_ = bytes.data();
    scanSize_ = bytes.size();
    scanDone_ = 0;
  }
  // Slices of start positions; each reads on by the text's length less one, so that a
  // match across two slices is found in the first.
  const size_t overlap = needle_.text().empty() ? 0 : needle_.text().size() - 1;
  for (;;) {
    if (scanDone_ % kReadAhead == 0)
      base::readAhead({reinterpret_cast<const char*>(scanData_) + scanDone_,
                       std::min(2 * kReadAhead, scanSize_ - scanDone_)});
    const size_t end = std::min(scanSize_, scanDone_ + kScanSlice + overlap);
    const bool hit = needle_.foundIn(scanData_ + scanDone_, end - scanDone_);
    scanDone_ += kScanSlice;
    if (hit || end == scanSize_) {
      scanData_ = nullptr;
      return hit ? Hit::yes : Hit::no;
    }
    if (Clock::now() >= deadline_) return Hit::later;
  }
}

SearchProgress Walk::skipRun(Frame& f, const vorp::Cursor::Run& run) const {
  // Progress is told at every kProgressEvery entries exactly: a run that goes past the next
  // call's count is passed over up to it, and the rest is a new run.
  const uint64_t n = std::min<uint64_t>(run.entries, entriesAt_ - counts_.entries);
  const auto [key, value] = f.cursor.Skip(size_t(n - 1), !forward_);
  // The run's bytes lie back to back: those passed over end with the last value (begin
  // with the last key, going backward).
  const uint8_t* end = run.bytes.data() + run.bytes.size();
  return {n,
          uint64_t(forward_ ? value.data() + value.size() - run.bytes.data() : end - key.data())};
}

void Walk::count(uint64_t entries, uint64_t bytes) {
  counts_.entries += entries;
  counts_.bytes += bytes;
  if (counts_.entries < entriesAt_ && counts_.bytes < bytesAt_) return;
  entriesAt_ = counts_.entries + kProgressEvery;
  bytesAt_ = counts_.bytes + kProgressBytes;
  pause_ = true;
}

Step Walk::step(Frame& f) {
  for (bool first = true;; first = false) {
    // Between two entries (the first one excepted, so that every step makes headway).
    if (!first && pauseDue()) return Step::Pause;
    const Pass& p = f.current();
    std::pair<Bytes, Bytes> kv;
    if (f.held) {
      // The entry whose run was being scanned: positioned and inside the pass already.
      f.held = false;
      kv = {f.key, f.value};
    } else if (!f.positioned) {
      f.positioned = true;
      f.single = 0;
      if (p.after.absent()) {
        kv = forward_ ? f.cursor.First() : f.cursor.Last();
      } else {
        kv = f.cursor.Seek(p.after);
        if (forward_) {
          if (kv.first.present() && kv.first.sameBytes(p.after)) kv = f.cursor.Next();
        } else {
          kv = kv.first.present() ? f.cursor.Prev() : f.cursor.Last();
        }
      }
    } else {
      kv = forward_ ? f.cursor.Next() : f.cursor.Prev();
    }
    if (kv.first.absent()) return Step::End;
    if (p.bound.present()) {
      const int c = kv.first.compare(p.bound);
      if (forward_ ? c > 0 : c < 0) return Step::End;
      if (c == 0 && !p.through) return Step::End;
    }
    const bool sub = kv.second.absent();
    if (!sub && f.single == 0) {
      // The first pair of a run the walk has not looked at: the run goes past at once when
      // its pairs are not wanted or its bytes do not hold the text (a match across two of
      // its keys and values is no match, and is sorted out one entry at a time). Entries past
      // the pass's bound are passed over with it; the next step ends the pass.
      const vorp::Cursor::Run run = f.cursor.PairRun(!forward_);
      if (run.entries > 0) {
        const Hit h = f.kinds == Kinds::Subs ? Hit::no : scan(run.bytes);
        if (h == Hit::later) {
          f.held = true;
          f.key = kv.first;
          f.value = kv.second;
          return Step::Pause;
        }
        if (h == Hit::no) {
          count(skipRun(f, run));
          continue;
        }
        f.single = run.entries;
      }
    }
    if (f.single > 0) --f.single;
    count(1, kv.first.size() + kv.second.size());
    if (sub ? f.kinds == Kinds::Pairs : f.kinds == Kinds::Subs) continue;
    f.key = kv.first;
    f.value = kv.second;
    return Step::Entry;
  }
}

// The chain frame at level (its bucket holds target[level]): what of it lies on the walk's
// side of the target.
void Walk::setChain(Frame& f, size_t level) {
  const Path& t = *target_;
  const bool last = level + 1 == t.size();  // f holds the target itself
  const Bytes key = bytesOf(t[level]);
  const Kinds pairs = f.top ? Kinds::Subs : Kinds::Pairs;  // the top level holds no pairs
  if (forward_) {
    if (last && targetIsPair) {
      // All sub-buckets, then the pairs up to the target.
      f.setPasses({Pass{Kinds::Subs, {}, {}, false}, Pass{pairs, {}, key, true}});
    } else {
      // The sub-buckets up to the next bucket on the chain (or the target).
      f.setPasses({Pass{Kinds::Subs, {}, key, true}});
    }
  } else {
    if (last && targetIsPair) {
      // The pairs down to the target.
      f.setPasses({Pass{pairs, {}, key, true}});
    } else {
      // Every pair, then the sub-buckets down to the next bucket on the chain.
      if (!f.top)
        f.setPasses({Pass{Kinds::Pairs, {}, {}, false}, Pass{Kinds::Subs, {}, key, true}});
      else
        f.setPasses({Pass{Kinds::Subs, {}, key, true}});
    }
  }
}

void Walk::fromItem(const Path& from, const std::vector<vorp::Bucket*>& chain, bool fromIsPair) {
  frames_.clear();
  seen_ = {};
  target_ = nullptr;
  // Recorded only: the way down is walked already, what comes after it must not meet it.
  for (size_t i = 1; i < chain.size(); ++i) (void)seen_.Visit(*chain[i], Bytes());
  // chain[0] is the top level, chain[i] the bucket at from[0..i-1].
  for (size_t level = 0; level < from.size(); ++level) {
    Frame& f = push(chain[level], level ? bytesOf(from[level - 1]) : Bytes());
    const Bytes key = bytesOf(from[level]);
    if (level + 1 == from.size() && fromIsPair) {
      // The bucket holding the pair: the pairs after it; going backward then its sub-buckets.
      if (forward_)
        f.setPasses({Pass{Kinds::Pairs, key, {}, false}});
      else
        f.setPasses({Pass{Kinds::Pairs, key, {}, false}, Pass{Kinds::Subs, {}, {}, false}});
    } else if (forward_) {
      // The sub-buckets after the path's, then every pair.
      if (!f.top)
        f.setPasses({Pass{Kinds::Subs, key, {}, false}, Pass{Kinds::Pairs, {}, {}, false}});
      else
        f.setPasses({Pass{Kinds::Subs, key, {}, false}});
    } else {
      f.setPasses({Pass{Kinds::Subs, key, {}, false}});
    }
    f.nameAfter = level > 0;
  }
  if (!fromIsPair && forward_) {
    // The bucket itself comes first, then everything inside it.
    Frame& f = push(chain[from.size()], bytesOf(from.back()));
    setFresh(f);
  }
}

void Walk::toItem(const Path& from, bool fromIsPair) {
  frames_.clear();
  seen_ = {};
  target_ = from.empty() ? nullptr : &from;
  targetIsPair = fromIsPair;
  Frame& root = push(tx_.Root(), Bytes());
  if (target_)
    setChain(root, 0);
  else
    setFresh(root);
}

SearchWalkEnd Walk::run(Clock::time_point deadline) {
  deadline_ = deadline;
  pause_ = false;
  // Between two entries (not before the first: every call makes headway).
  for (bool first = true; !frames_.empty(); first = false) {
    if (!first && pauseDue()) return SearchWalkEnd::pause;
    Frame& f = frames_.back();
    const Step s = f.checking ? Step::Entry : step(f);
    f.checking = false;
    if (s == Step::Pause) return SearchWalkEnd::pause;

    std::optional<Found> done;  // set with the frame's match when it ends with one
    if (s == Step::End) {
      if (!f.kept && f.pass + 1 < f.passCount) {
        ++f.pass;
        f.kinds = f.current().kinds;
        f.positioned = false;
        continue;
      }
      done = std::move(f.kept);
    } else if (f.value.present()) {
      Found hit;
      const Hit h = checkPair(f, hit);
      if (h == Hit::later) {
        f.checking = true;
        return SearchWalkEnd::pause;
      }
      if (h == Hit::no) continue;
      if (forward_ && f.kinds == Kinds::Both) {
        f.kept = std::move(hit);
        f.kinds = Kinds::Subs;
        continue;
      }
      done = std::move(hit);
    } else if (forward_ && needle_.foundIn(f.key.data(), f.key.size())) {
      done = Found{pathTo(f.key), MatchPlace::BucketName};
    } else {
      // Into the sub-bucket. On the way toward the target, the bucket on its path.
      const Pass& p = f.current();
      const bool onChain = target_ && p.through && f.key.sameBytes(p.bound);
      const size_t level = frames_.size();  // the child's
      const bool isTarget = onChain && level == target_->size();
      if (isTarget && forward_) continue;  // what lies inside the target comes after it
      vorp::Bucket* child = f.bucket->Nested(f.key);
      if (!child) continue;  // flagged as a bucket but does not open as one
      if (vorp::Error e = seen_.Visit(*child, f.key)) vorp::fatal(e.message());
      Frame& c = push(child, f.key);
      if (onChain && !isTarget) {
        setChain(c, level);
      } else {
        setFresh(c);
      }
      // Going backward toward an item, the buckets around it come before it: their names
      // are not read (the item's own is, last).
      c.nameAfter = !onChain || isTarget;
      continue;
    }

    // The frame ends, with done or without a match; its parent takes the result.
    for (;;) {
      const Bytes name = frames_.back().name;
      const bool nameAfter = frames_.back().nameAfter;
      frames_.pop_back();
      if (frames_.empty()) break;
      Frame& parent = frames_.back();
      if (!done && !forward_ && nameAfter && needle_.foundIn(name.data(), name.size()))
        done = Found{pathTo(name), MatchPlace::BucketName};
      if (!done) break;  // the parent reads on
      // Forward, a sub-bucket's match precedes every pair the parent has kept. Backward, in
      // a pass over both kinds, the pairs before the sub-bucket still come first.
      if (!forward_ && parent.kinds == Kinds::Both) {
        parent.kept = std::move(done);
        parent.kinds = Kinds::Pairs;
        done.reset();
        break;
      }
      // Otherwise the parent ends with the same match, and so on up.
    }
    if (done) {
      found = std::move(*done);
      return SearchWalkEnd::found;
    }
  }
  return SearchWalkEnd::none;
}

// The buckets on from's path (the top level first) and whether from names a pair; nullopt
// when the file does not hold the item.
std::optional<std::pair<std::vector<vorp::Bucket*>, bool>> resolve(vorp::Tx& tx, const Path& from) {
  std::vector<vorp::Bucket*> chain;
  const vorp::PathWalk walk = vorp::WalkPath(tx, from, &chain);
  if (walk.bucket) return std::make_pair(std::move(chain), false);
  // Short of the last name only, in a bucket (the top level holds no pairs) holding it as a pair.
  if (walk.missing + 1 == from.size() && chain.size() > 1 &&
      chain.back()->Get(bytesOf(from.back())).present())
    return std::make_pair(std::move(chain), true);
  return std::nullopt;
}

}  // namespace search_detail

using search_detail::SearchWalkEnd;

TreeSearch::TreeSearch(vorp::Tx& tx, Path from, SearchDirection direction, Needle needle)
    : needle_(std::move(needle)),
      from_(std::move(from)),
      walk_(std::make_unique<search_detail::Walk>(tx, direction, needle_)) {
  const auto resolved = from_.empty() ? std::nullopt : search_detail::resolve(tx, from_);
  if (!resolved) {
    // The whole file, without wrapping.
    last_ = true;
    walk_->toItem({}, false);
    return;
  }
  fromIsPair_ = resolved->second;
  walk_->fromItem(from_, resolved->first, fromIsPair_);
}

TreeSearch::~TreeSearch() = default;

const SearchProgress& TreeSearch::progress() const { return walk_->counts(); }

bool TreeSearch::step(Clock::time_point deadline) {
  if (ended_) return true;
  for (;;) {
    const SearchWalkEnd end = walk_->run(deadline);
    if (end == SearchWalkEnd::pause) return false;
    if (end == SearchWalkEnd::found) {
      result_.outcome = SearchOutcome::Found;
      result_.path = std::move(walk_->found.path);
      result_.place = walk_->found.place;
      result_.wrapped = wrapped_;
      break;
    }
    if (last_) break;  // not found
    // Round the end of the file, back to the item.
    last_ = wrapped_ = true;
    walk_->toItem(from_, fromIsPair_);
  }
  ended_ = true;
  return true;
}

SearchResult searchTree(vorp::Tx& tx, const Path& from, SearchDirection direction, const Needle& needle,
                        const SearchProgressFn& progress) {
  TreeSearch search(tx, from, direction, needle);
  while (!search.step(TreeSearch::Clock::time_point::max()))
    if (progress && !progress(search.progress()))
      return SearchResult{SearchOutcome::Stopped, {}, MatchPlace::Key, false};
  return search.result();
}

std::optional<Path> seekEntry(vorp::Tx& tx, const Path& bucket, std::string_view key) {
  vorp::Bucket* b = vorp::WalkPath(tx, bucket).bucket;
  if (!b) return std::nullopt;
  vorp::Cursor c = b->Cursor();
  auto [k, v] = c.Seek(Bytes::of(key));
  // The top level shows buckets only.
  while (bucket.empty() && k.present() && v.present()) std::tie(k, v) = c.Next();
  if (k.absent()) return std::nullopt;
  Path p = bucket;
  p.push_back(k.str());
  return p;
}
