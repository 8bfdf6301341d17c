// The entries of a node, in key order, with the vector operations the engine uses.
//
// A node of a large write transaction can collect very many entries before commit splits
// it (a million puts into a new bucket all land in its one root leaf). In one flat array
// every insert in the middle moves half of them, which makes such a transaction quadratic.
// The entries are therefore kept in blocks of at most maxBlock, each a small array, with
// the index of every block's first entry beside them: an insert or erase moves at most one
// block and adjusts the block starts. A node of ordinary size is a single block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "vorp/bytes.h"
#include "page.h"

namespace vorp {

// One entry of a node.
struct Inode {
  uint32_t flags = 0;     // leaf: 0 or bucketLeafFlag
  vorp::pgid pgid = 0;    // branch: the child page
  Bytes key;              // never empty
  Bytes value;            // leaf: the value or bucket value
};

class Inodes {
 public:
  static constexpr size_t maxBlock = 256;

  // Random-access iterator by position.
  template <typename C, typename T>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Inode;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    Iter() = default;
    Iter(C* c, size_t i) : c_(c), i_(i) {}
    template <typename C2, typename T2>
    Iter(const Iter<C2, T2>& o) : c_(o.c_), i_(o.i_) {}  // iterator to const_iterator

    reference operator*() const { return (*c_)[i_]; }
    pointer operator->() const { return &(*c_)[i_]; }
    reference operator[](difference_type n) const { return (*c_)[i_ + n]; }
    Iter& operator++() { ++i_; return *this; }
    Iter operator++(int) { Iter t = *this; ++i_; return t; }
    Iter& operator--() { --i_; return *this; }
    Iter operator--(int) { Iter t = *this; --i_; return t; }
    Iter& operator+=(difference_type n) { i_ += n; return *this; }
    Iter& operator-=(difference_type n) { i_ -= n; return *this; }
    friend Iter operator+(Iter a, difference_type n) { return a += n; }
    friend Iter operator+(difference_type n, Iter a) { return a += n; }
    friend Iter operator-(Iter a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.i_ <=> b.i_; }

    size_t index() const { return i_; }

   private:
    template <typename, typename>
    friend class Iter;
    C* c_ = nullptr;
    size_t i_ = 0;
  };
  using iterator = Iter<Inodes, Inode>;
  using const_iterator = Iter<const Inodes, const Inode>;
  using value_type = Inode;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  Inode& operator[](size_t i) { return at(i); }
  const Inode& operator[](size_t i) const { return const_cast<Inodes*>(this)->at(i); }
  Inode& front() { return blocks_.front().front(); }
  const Inode& front() const { return blocks_.front().front(); }
  Inode& back() { return blocks_.back().back(); }
  const Inode& back() const { return blocks_.back().back(); }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  // Smallest position whose key is >= key (bytewise), or size().
  size_t lowerBound(Bytes key) const;

  void clear();
  void reserve(size_t n) {
    if (blocks_.empty() && n <= maxBlock) {
      blocks_.emplace_back();
      starts_.push_back(0);
    }
    if (blocks_.size() == 1) blocks_[0].reserve(std::min(n, maxBlock));
  }
  void push_back(const Inode& in) { insertAt(size_, in); }
  void pop_back() { eraseAt(size_ - 1); }
  // Inserts in before position pos; returns an iterator to it.
  iterator insert(const_iterator pos, const Inode& in) {
    insertAt(pos.index(), in);
    return {this, pos.index()};
  }
  // Inserts [first, last) before pos (the engine appends at the end).
  template <typename It>
  void insert(const_iterator pos, It first, It last) {
    for (size_t i = pos.index(); first != last; ++first, ++i) insertAt(i, *first);
  }
  iterator erase(const_iterator pos) {
    eraseAt(pos.index());
    return {this, pos.index()};
  }
  template <typename It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }
  // Shrinks to n entries, or grows with empty entries.
  void resize(size_t n);

 private:
  Inode& at(size_t i) {
    if (blocks_.size() == 1) return blocks_[0][i];
    size_t b = locate(i);
    return blocks_[b][i - starts_[b]];
  }
  // The block that holds position i (i < size()).
  size_t locate(size_t i) const;
  void insertAt(size_t i, const Inode& in);
  void eraseAt(size_t i);

  // Invariants: no block is empty; starts_[b] is the position of block b's first entry;
  // size_ is the number of entries.
  std::vector<std::vector<Inode>> blocks_;
  std::vector<size_t> starts_;
  size_t size_ = 0;
  mutable size_t hint_ = 0;  // the block the last lookup found: walks go block by block
};

}  // namespace vorp
