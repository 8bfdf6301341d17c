// The tree model: a mirror of one database file's bucket tree, the lookups from a Path to an
// item, and the list of visible rows with the buckets' open state. The session
// (model/session.h) holds the current tree and changes or exports the file.
//
// Two kinds of tree. One read by the session (Tree::open) reads what it is asked for: the
// top-level buckets at once, a bucket's entries when it is first opened or looked into,
// and then keeps only views into the file's map and counts per branch page (see
// model/leaf_index.h), the views valid while the session's read transaction lasts; the
// session ends that transaction before it changes the file and then replaces the tree,
// whose buckets then reuse the counts of the pages the change left alone. A tree built by
// hand or by Tree::load holds copies of every key and value.
//
// Ownership: a Tree owns its top-level buckets, a bucket owns its sub-buckets and pairs.
// Buckets and pairs live on the heap and never move, so a Bucket* or Pair* from a lookup
// stays valid until the tree is destroyed (in practice: until the next refresh has replaced
// it and the caller drops the old tree). parent() is a non-owning back-link. A pair of a
// bucket read from the file is made when it is first asked for and kept from then on.
//
// Invariants kept by every mutator (setName, setKey, setExpanded, addBucket, addPair, sync):
//  - a bucket's sub-buckets and pairs are kept in the order they were added (key order when
//    loaded from the file);
//  - every bucket knows how many rows it shows when visible (1 for itself, plus all rows of
//    its contents when expanded) and keeps prefix sums of its sub-buckets' counts, so row
//    positions are found by walking down the tree: O(depth x log(siblings)) per step, and
//    opening or closing a bucket costs the same;
//  - an expanded bucket has been read (its contents are known);
//  - a list that is known to be sorted is searched by bisection, otherwise linearly; either
//    way the first item in list order with the name wins, exactly like a linear scan.
//
// Not thread-safe: the tree is used by the main loop's thread only.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vorp/errors.h"

namespace vorp {
class DB;
class Bucket;
}  // namespace vorp

namespace model_detail {
class Snapshot;
struct FileContents;
}  // namespace model_detail

// Names one item: bucket names from the top level down, and for a pair its key last. An empty
// path names no item. Paths are plain values: every returned Path is a list of its own.
using Path = std::vector<std::string>;

// The kind of an item, as the new-item dialogs pass it.
enum class ItemType {
  bucket = 0,
  pair = 1,
};

class Bucket;
class Pair;

// What a lookup found: the item, or no item and why. Unpacks in that order:
//   auto [bucket, err] = tree.getBucketFromPath(path);
// A miss is an error of the model's own, never one of the engine's: of kind notFound
// ("Bucket Not Found", "Pair Not Found", "Invalid Path"), or invalidArgument for an empty
// path ("Invalid Path", "No Path").
template <class T>
struct Lookup {
  T* item = nullptr;
  vorp::Error error;
  explicit operator bool() const { return item != nullptr; }
};
// The lookup of an item of either kind: exactly one of bucket and pair is set when found.
//   auto [bucket, pair, err] = tree.getGenericFromPath(path);
struct ItemLookup {
  Bucket* bucket = nullptr;
  Pair* pair = nullptr;
  vorp::Error error;
  explicit operator bool() const { return bucket || pair; }
};

// One key/value pair; both are raw bytes, exactly as the engine returned them. A pair built
// by hand (or copied by Tree::load) holds key and value in one heap buffer; a pair of a
// bucket read by a session is a view into the file's map until it is changed.
class Pair {
 public:
  Pair(Bucket* parent, std::string_view key, std::string_view val);
  Pair(Pair&& o) noexcept;
  Pair& operator=(Pair&& o) noexcept;
  ~Pair() { release(); }
  // A pair whose bytes stay where they are (in the map of the session's transaction).
  static Pair view(Bucket* parent, std::string_view key, std::string_view val);

  Bucket* parent() const { return parent_; }
  // A view's bytes are read only while its snapshot is live (model/snapshot.h); reading
  // them later stops the program.
  std::string_view key() const {
    checkView();
    return {bytes_, keyLen_};
  }
  std::string_view val() const {
    checkView();
    return {bytes_ + keyLen_, valLen_};
  }
  // Changes the item in this tree only (the file is changed through the session).
  void setKey(std::string_view key);
  void setVal(std::string_view val);

  // The parent bucket's path followed by the key.
  Path path() const;

 private:
  Pair() = default;
  void assign(std::string_view key, std::string_view val);
  void release();
  // A pair of no bytes of its own and some length is a view into the map of its bucket's
  // snapshot: read after that snapshot ended (an old tree's pair after a reload), it stops
  // the program in every build, through vorp::fatal.
  void checkView() const {
    if (!owned_ && (keyLen_ != 0 || valLen_ != 0)) checkLive();
  }
  void checkLive() const;

  // The key's bytes followed by the value's: one heap buffer of the pair's own, or where a
  // leaf of the file keeps them. 24 bytes a pair, as a tree of millions is held whole.
  Bucket* parent_ = nullptr;
  const char* bytes_ = nullptr;
  uint32_t keyLen_ : 31 = 0;  // keys are far shorter (the engine's limit is 32 KiB)
  uint32_t owned_ : 1 = 0;    // bytes_ is the pair's own buffer
  uint32_t valLen_ = 0;
};

// The pairs of one bucket in list order, as a list of Pair& (a pair of a bucket read from
// the file is made when it is first reached). Valid as long as the bucket.
class PairList {
 public:
  class iterator {
   public:
    using value_type = Pair;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Bucket* b, size_t i) : b_(b), i_(i) {}
    Pair& operator*() const;
    Pair* operator->() const { return &**this; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const Bucket* b_ = nullptr;
    size_t i_ = 0;
  };

  explicit PairList(const Bucket* b) : b_(b) {}
  size_t size() const;
  bool empty() const { return size() == 0; }
  Pair& operator[](size_t i) const;
  iterator begin() const { return {b_, 0}; }
  iterator end() const { return {b_, size()}; }

 private:
  const Bucket* b_;
};

namespace model_detail {
// A list of owned buckets seen as Elem& elements (Elem is Bucket or const Bucket): a random
// access range of its own rather than a std::views adaptor, which clang 14 cannot
// instantiate with libstdc++ 12.
template <class Elem, class Vec>
class DerefList {
 public:
  class iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::remove_const_t<Elem>;
    using difference_type = std::ptrdiff_t;
    using reference = Elem&;
    using pointer = Elem*;

    iterator() = default;
    explicit iterator(typename Vec::const_iterator it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return it_->get(); }
    reference operator[](difference_type n) const { return *it_[n]; }
    iterator& operator++() { return ++it_, *this; }
    iterator operator++(int) { return iterator(it_++); }
    iterator& operator--() { return --it_, *this; }
    iterator operator--(int) { return iterator(it_--); }
    iterator& operator+=(difference_type n) { return it_ += n, *this; }
    iterator& operator-=(difference_type n) { return it_ -= n, *this; }
    friend iterator operator+(iterator i, difference_type n) { return i += n; }
    friend iterator operator+(difference_type n, iterator i) { return i += n; }
    friend iterator operator-(iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return a.it_ - b.it_;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.it_ <=> b.it_; }

   private:
    typename Vec::const_iterator it_{};
  };

  explicit DerefList(const Vec& v) : v_(&v) {}
  iterator begin() const { return iterator(v_->begin()); }
  iterator end() const { return iterator(v_->end()); }
  size_t size() const { return v_->size(); }
  bool empty() const { return v_->empty(); }
  Elem& operator[](size_t i) const { return *(*v_)[i]; }

 private:
  const Vec* v_;
};
template <class Vec>
auto derefView(Vec& v) {
  return DerefList<typename Vec::value_type::element_type, Vec>(v);
}
template <class Vec>
auto derefConstView(const Vec& v) {
  return DerefList<const typename Vec::value_type::element_type, Vec>(v);
}
}  // namespace model_detail

// One bucket with its sub-buckets, its pairs and the user's open state.
class Bucket {
 public:
  Bucket();
  Bucket(const Bucket&) = delete;
  Bucket& operator=(const Bucket&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name);

  Bucket(Bucket&&) = delete;
  ~Bucket();

  // Sub-buckets, then pairs, each in list order (read from the file first if need be).
  // Elements can be changed through their setters, the lists themselves only through
  // addBucket/addPair.
  auto buckets() const {
    load();
    return model_detail::derefConstView(subs_);
  }
  auto buckets() {
    load();
    return model_detail::derefView(subs_);
  }
  PairList pairs() const {
    load();
    return PairList(this);
  }

  // The enclosing bucket; nullptr for a top-level bucket.
  Bucket* parent() const;
  bool expanded() const { return expanded_; }
  // Opens or closes the bucket, keeping the row counts of it and its ancestors right.
  void setExpanded(bool expanded);

  // --- reading a bucket of the file a slice at a time (details shown while keys work)
  // True when the entries are known: always for a bucket held in memory, and for one whose
  // transaction has ended (nothing more can be read).
  bool entriesKnown() const;
  // Reads more of the entries, at least one slice, until they are known or deadline has
  // passed; true once they are known. Opening or looking into the bucket reads the rest.
  bool readUntil(std::chrono::steady_clock::time_point deadline);

  // Rows this bucket shows when it is visible: 1, plus all rows of its contents if expanded.
  size_t visibleRows() const { return rows_; }

  // Building. A bucket added here gets this bucket as parent; both keep list order.
  Bucket& addBucket(std::unique_ptr<Bucket> child);
  Pair& addPair(std::string_view key, std::string_view val);

  // The parent's path followed by this bucket's name.
  Path path() const;

  // Where the file keeps this bucket's entries (vorp::SeenBuckets), so that a walk over a
  // tree read from a damaged file reads no bucket's pages twice; nullptr for a bucket held in
  // memory, an empty one, or once the transaction has ended. Reads the bucket first.
  const void* contentsInFile() const;

  // First sub-bucket named k, or "Bucket Not Found".
  Lookup<Bucket> getBucket(std::string_view k) const;
  // First pair with key k, or "Pair Not Found".
  Lookup<Pair> getPair(std::string_view k) const;

  // This bucket's row (prefix + name) and, if expanded, the rows of every sub-bucket in list
  // order, then one row per pair.
  std::vector<Path> buildVisiblePathSlice(const Path& prefix) const;

  // Copies the open state from shadow onto this bucket, and recursively onto every
  // sub-bucket from every sub-bucket of shadow with the same name.
  void syncOpenBuckets(const Bucket& shadow);

 private:
  friend class Tree;
  friend class Pair;
  friend class PairList;
  friend struct TreeRows;

  // --- contents read from the file (a bucket of a session's tree)
  // Reads the entries of a bucket of the file on first need; nothing for a bucket built by
  // hand, one already read, or once the session's transaction has ended.
  void load() const;
  void readEntries();
  // readUntil's work: the first call looks the bucket up and reads the top level or starts
  // the leaf index; each further one reads slices of leaves.
  bool readSome(std::chrono::steady_clock::time_point deadline);
  // Looks this bucket up in the file by its name, once (the snapshot is live).
  void findInFile();
  // A file bucket not yet read.
  bool unread() const;
  // True when this bucket or one below it that has been read is open.
  bool anyOpen() const;
  // The tree's hidden root (this one for the root).
  const Bucket& root() const;
  // Pairs and pair i (made on first need); the key of pair i without making it.
  size_t pairCount() const;
  Pair& pairAt(size_t i) const;
  std::string_view pairKey(size_t i) const;
  // Index of the last pair named k, or -1.
  ptrdiff_t findLastPair(std::string_view k) const;

  // The rows of this bucket's contents changed by delta.
  void contentChanged(ptrdiff_t delta);
  // This bucket's own row count changed by delta: its parent's counts follow, and on up.
  void rowsChanged(ptrdiff_t delta);
  // The open-state copy of syncOpenBuckets, leaving the row counts for recount.
  void copyOpenState(const Bucket& shadow);
  // Recomputes the counts of this subtree bottom-up; returns the change of rows_.
  ptrdiff_t recount();
  // Index of the first sub-bucket / pair named k, or -1.
  ptrdiff_t findBucket(std::string_view k) const;
  ptrdiff_t findPair(std::string_view k) const;

  std::string name_;
  std::vector<std::unique_ptr<Bucket>> subs_;
  // Pairs built by hand or copied. Mutable as a sub-bucket is: a const lookup hands out an
  // item the caller may change (Pair::setVal); the lists themselves change only through
  // addBucket/addPair.
  mutable std::vector<Pair> pairs_;
  mutable std::unique_ptr<model_detail::FileContents> file_;  // none: everything is in memory
  mutable size_t generation_ = 0;  // on the root: buckets read or renamed so far
  Bucket* up_ = nullptr;  // parent, or the tree's hidden root for a top-level bucket
  size_t rows_ = 1;           // rows shown when visible
  size_t contentRows_ = 0;    // rows of all sub-buckets plus one per pair
  std::vector<size_t> subRows_;  // prefix sums of the sub-buckets' rows_ (model/row_counts.h)
  size_t index_ = 0;             // position in the parent's subs_
  bool expanded_ = false;
  bool isRoot_ = false;
  bool subsSorted_ = true;  // subs_ in ascending name order
  bool pairsSorted_ = true;  // pairs_ in ascending key order
};

// One visible row as drawn: its bucket or its pair, and its depth (the length of its path:
// 1 for a top-level bucket).
struct VisibleRow {
  const Bucket* bucket = nullptr;
  const Pair* pair = nullptr;
  size_t depth = 0;
};

// The whole tree of one database file.
class Tree {
 public:
  Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  Tree(Tree&&) noexcept = default;
  Tree& operator=(Tree&&) noexcept = default;

  // The top-level buckets, in the order the engine enumerated them (ascending names).
  auto buckets() const { return std::as_const(*root_).buckets(); }
  auto buckets() { return root_->buckets(); }
  Bucket& addBucket(std::unique_ptr<Bucket> bucket);

  // --- lookups (first match in list order wins)
  Lookup<Bucket> getBucket(std::string_view k) const;  // "Bucket Not Found"
  // "Invalid Path" for an empty path, else "Bucket Not Found".
  Lookup<Bucket> getBucketFromPath(const Path& path) const;
  // "No Path" for an empty path; the bucket lookup's error for the path without its last
  // element (so "Invalid Path" for a one-element path); else "Pair Not Found".
  Lookup<Pair> getPairFromPath(const Path& path) const;
  // A pair if the path names one, else a bucket, else "Invalid Path".
  ItemLookup getGenericFromPath(const Path& path) const;

  // --- loading
  // A new tree read from handle in one read-only transaction, every bucket closed. A file
  // that cannot be read gives the buckets read so far (possibly none); nothing is reported.
  // Two buckets sharing pages (a damaged file) stop the program with a message.
  static std::shared_ptr<Tree> load(vorp::DB& handle);
  // A tree that reads from snapshot's transaction what it is asked for; the top-level
  // buckets are read at once, every bucket closed. An ended snapshot gives no buckets.
  static std::shared_ptr<Tree> open(std::shared_ptr<model_detail::Snapshot> snapshot);
  // Copies the open state from the old tree, matching buckets by name level by level. Only
  // buckets that are or hold open buckets are read for it; each matched bucket not read yet
  // keeps what its match read of the file, for the pages that kept their ids.
  void syncOpenBuckets(const Tree& shadow);
  // Changes whenever a bucket has been read or renamed.
  size_t generation() const { return root_->generation_; }
  // The paths of the buckets read so far whose names hold a line break, in tree order.
  std::vector<Path> tallBuckets() const;

  // --- visible rows, exactly as defined by buildVisiblePathSlice
  // Every top-level bucket's rows in list order.
  std::vector<Path> buildVisiblePathSlice() const;
  // The row after / before the first row that path is a prefix of; an empty path gives the
  // first / last row; empty when there is none. A first row that is an open bucket with
  // contents is its own predecessor (its first content row also matches).
  Path getNextVisiblePath(const Path& path) const;
  Path getPrevVisiblePath(const Path& path) const;
  // Flip / clear the open state of the bucket path names; the lookup's error otherwise.
  vorp::Error toggleOpenBucket(const Path& path);
  vorp::Error closeBucket(const Path& path);

  // --- row positions without building the row list, with the same answers. Costs grow with
  // the depth of the tree and the log of the sibling counts on the way (plus the rows
  // returned), never with the number of rows. Lists renamed out of order in an old tree
  // are scanned instead of bisected.
  // Number of rows buildVisiblePathSlice returns.
  size_t visibleRowCount() const;
  // The row at index i, or an empty path when i is out of range.
  Path visiblePathAt(size_t i) const;
  // Up to count rows starting at index first (for drawing one screen).
  std::vector<Path> visiblePathRange(size_t first, size_t count) const;
  // The same rows as items, without building their paths.
  std::vector<VisibleRow> visibleRowRange(size_t first, size_t count) const;
  // Index of the first row that path is a prefix of (for a visible item: its own row);
  // nullopt for an empty path or when no row matches.
  std::optional<size_t> visibleIndexOf(const Path& path) const;
  // Index of the last row that agrees with path on every position both have (the item's
  // ancestors, its row and its visible contents); every row for an empty path; nullopt
  // when no row does. This is the spot by which the browser scrolls.
  std::optional<size_t> lastRelatedVisibleIndex(const Path& path) const;

 private:
  friend struct TreeRows;
  // The bucket that names leads to from the top level ("Bucket Not Found" on the way); the
  // hidden root for no names. Every lookup walks through here.
  Lookup<Bucket> walk(std::span<const std::string> names) const;

  std::shared_ptr<model_detail::Snapshot> snapshot_;  // what a session's tree reads from
  std::unique_ptr<Bucket> root_;  // hidden, always open; its sub-buckets are the top level
};
