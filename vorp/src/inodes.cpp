/*
 * Keeps an ordered sequence of inodes in blocks, so that an insertion or removal shifts one
 * block's elements and not the whole sequence. starts_ runs parallel to blocks_ and holds the
 * index of each block's first element; changes in one block adjust the starts of all later ones.
 * locate() maps an index to its block, and the editing methods build on it.
 */
#include "inodes.h"

namespace vorp {

// Expects i < size_. Tries the remembered block and then its successor, which suits walks in index
// order, before it searches starts_.
size_t Inodes::locate(size_t i) const {
  const size_t nb = blocks_.size();
  size_t h = hint_;
  if (h < nb && starts_[h] <= i) {
    if (i - starts_[h] < blocks_[h].size()) return h;
    if (h + 1 < nb && i - starts_[h + 1] < blocks_[h + 1].size()) return hint_ = h + 1;
  }
  // The last block whose start is <= i.
  size_t b = size_t(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
  return hint_ = b;
}

size_t Inodes::lowerBound(Bytes key) const {
  if (blocks_.empty()) return 0;
  // The first block whose last key is >= key holds the answer; past every block: size().
  size_t lo = 0, hi = blocks_.size();
  // A single block needs no bisection; a key past its end yields size_ from the search below.
  if (hi > 1) {
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      if (blocks_[mid].back().key.compare(key) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == blocks_.size()) return size_;
  }
  const std::vector<Inode>& blk = blocks_[lo];
  auto it = std::lower_bound(blk.begin(), blk.end(), key,
                             [](const Inode& in, Bytes k) { return in.key.compare(k) < 0; });
  return starts_[lo] + size_t(it - blk.begin());
}

void Inodes::clear() {
  blocks_.clear();
  starts_.clear();
  size_ = 0;
  hint_ = 0;
}

void Inodes::insertAt(size_t i, const Inode& in) {
  if (blocks_.empty()) {
    blocks_.emplace_back();
    starts_.push_back(0);
  }
  size_t b, off;
  // size_ lies in no block, so appending is handled apart from locate().
  if (i == size_) {
    b = blocks_.size() - 1;
    off = blocks_[b].size();
    if (off == maxBlock) {
      // Appending to a full last block starts a new one, so that loads in key order fill
      // their blocks completely.
      blocks_.emplace_back();
      starts_.push_back(size_);
      ++b;
      off = 0;
    }
  } else {
    b = locate(i);
    off = i - starts_[b];
  }
  std::vector<Inode>& blk = blocks_[b];
  blk.insert(blk.begin() + std::ptrdiff_t(off), in);
  for (size_t j = b + 1; j < starts_.size(); ++j) ++starts_[j];
  ++size_;
  if (blk.size() > maxBlock) {
    // Split the block in halves.
    const size_t half = blk.size() / 2;
    std::vector<Inode> upper(blk.begin() + std::ptrdiff_t(half), blk.end());
    // Cut the lower half before inserting into blocks_, which can invalidate blk. A block of 9
    // becomes 4 and 5, the upper one starting 4 later.
    blk.resize(half);
    blocks_.insert(blocks_.begin() + std::ptrdiff_t(b + 1), std::move(upper));
    starts_.insert(starts_.begin() + std::ptrdiff_t(b + 1), starts_[b] + half);
  }
}

void Inodes::eraseAt(size_t i) {
  const size_t b = locate(i);
  std::vector<Inode>& blk = blocks_[b];
  blk.erase(blk.begin() + std::ptrdiff_t(i - starts_[b]));
  for (size_t j = b + 1; j < starts_.size(); ++j) --starts_[j];
  --size_;
  // With several blocks, lowerBound calls back() on them, so none may stay empty. A sole block
  // may.
  if (blk.empty() && blocks_.size() > 1) {
    blocks_.erase(blocks_.begin() + std::ptrdiff_t(b));
    starts_.erase(starts_.begin() + std::ptrdiff_t(b));
    hint_ = 0;
  }
}

void Inodes::resize(size_t n) {
  if (n == 0) {
    clear();
    return;
  }
  if (n < size_) {
    // Locates the last element kept. With starts 0, 4, 9 and n = 6, that is index 5 in block 1,
    // which is cut to 2 elements while block 2 goes.
    const size_t b = locate(n - 1);
    blocks_.resize(b + 1);
    starts_.resize(b + 1);
    blocks_[b].resize(n - starts_[b]);
    size_ = n;
    hint_ = 0;
    return;
  }
  while (size_ < n) push_back(Inode{});
}

}  // namespace vorp
