// Finding text anywhere in a file, and going to a key, straight on the engine: one read-only
// transaction, the engine's cursors and views into the map, nothing copied per entry and no
// tree model needed, so a file of any size is searched in the memory of a few cursors.
//
// Tree order is the order of the browser's rows with every bucket open: a bucket, then its
// sub-buckets (each with everything inside it) in name order, then its pairs in key order;
// the top level holds buckets only. A bucket matches by its name, a pair by its key or its
// value; a match lies inside one name, key or value.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "model/match.h"
#include "model/tree.h"

namespace vorp {
class Tx;
}
namespace search_detail {
class Walk;
}

enum class SearchDirection { Forward, Backward };

// Where an item matched; a pair whose key and value both match counts as its key.
enum class MatchPlace { BucketName, Key, Value };

enum class SearchOutcome { Found, NotFound, Stopped };

struct SearchResult {
  SearchOutcome outcome = SearchOutcome::NotFound;
  Path path;                // the matching item (Found)
  MatchPlace place = MatchPlace::Key;
  bool wrapped = false;     // found only after going round the end of the file
};

// How far a search has come: entries read, and the bytes of their keys and values.
struct SearchProgress {
  uint64_t entries = 0;
  uint64_t bytes = 0;
};

// Called every few thousand entries (sooner among big values); returning false stops the
// search.
using SearchProgressFn = std::function<bool(const SearchProgress&)>;

// The first item after from (Forward) or before it (Backward) in tree order that holds the
// needle's text; failing that, the search goes round the end of the file and on up to from
// itself (wrapped). An empty from, or one the file no longer holds, searches the whole file
// from its first (last) item, without wrapping. Sub-buckets are searched whether or not
// the browser has them open.
SearchResult searchTree(vorp::Tx& tx, const Path& from, SearchDirection direction, const Needle& needle,
                        const SearchProgressFn& progress = {});

// searchTree a step at a time, so that a screen stays alive through a file of any size:
// the walk pauses at every progress point and once a step's time is up, inside a value of
// any length too (it is scanned a slice at a time, its pages read ahead). tx must stay
// open while the search lives.
class TreeSearch {
 public:
  using Clock = std::chrono::steady_clock;

  TreeSearch(vorp::Tx& tx, Path from, SearchDirection direction, Needle needle);
  ~TreeSearch();
  TreeSearch(const TreeSearch&) = delete;
  TreeSearch& operator=(const TreeSearch&) = delete;

  // Searches until the search ends, a progress point is reached or deadline has passed
  // (by a slice's scan at most); true once it has ended: result() tells.
  bool step(Clock::time_point deadline);
  // Entries read so far, and their bytes.
  const SearchProgress& progress() const;
  // Found or not found, once ended.
  const SearchResult& result() const { return result_; }

 private:
  Needle needle_;
  Path from_;
  bool fromIsPair_ = false;
  bool last_ = false;     // the walk running is the last (none goes round the end)
  bool wrapped_ = false;  // the walk running went round the end
  bool ended_ = false;
  SearchResult result_;
  std::unique_ptr<search_detail::Walk> walk_;
};

// The first entry (sub-bucket or pair) of the bucket at bucket whose key is at or after
// key in the bucket's key order, found by one seek; nullopt when the bucket is missing or
// has no such entry.
std::optional<Path> seekEntry(vorp::Tx& tx, const Path& bucket, std::string_view key);

// The go-to dialog's text: model/go_to.h.
