// A place in the tree: the top level of a file (which holds only buckets) or one bucket,
// with the operations every subcommand needs on either, and paths of names to reach one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vorp/vorp.h"

namespace vorptool {

class Place {
 public:
  static Place top(vorp::Tx& tx) { return Place(tx, nullptr); }
  // bucket nullptr: the top level.
  Place(vorp::Tx& tx, vorp::Bucket* bucket)
      : tx_(&tx), at_(bucket ? bucket : tx.Root()), top_(!bucket) {}

  bool isTop() const { return top_; }
  vorp::Tx& tx() const { return *tx_; }
  // The bucket; nullptr for the top level.
  vorp::Bucket* bucket() const { return top_ ? nullptr : at_; }

  // The top level is a bucket too (Tx::Root), which refuses pairs.
  vorp::Bucket* nested(vorp::Bytes name) const { return at_->Nested(name); }
  [[nodiscard]] std::pair<vorp::Bucket*, vorp::Error> create(vorp::Bytes name) const {
    return at_->CreateBucket(name);
  }
  vorp::Error removeBucket(vorp::Bytes name) const { return at_->DeleteBucket(name); }
  // Every entry in key order; a bucket comes with an absent value.
  vorp::Error forEach(
      const std::function<vorp::Error(vorp::Bytes key, vorp::Bytes value)>& fn) const {
    return at_->ForEach(fn);
  }

 private:
  vorp::Tx* tx_;
  vorp::Bucket* at_;  // Tx::Root for the top level
  bool top_;
};

// A name as listings and messages show it: as it is when it is printable UTF-8 that
// cannot be mistaken for something else, else double-quoted with escapes.
std::string shownName(std::string_view name);
// The names joined with "/", each shown as above.
std::string shownPath(const std::vector<std::string>& names);

struct Reached {
  Place place;
  std::string error;  // the place cannot be reached: why
};

// The bucket that names lead to from the top level; with create, missing buckets on the
// way are made.
Reached reach(vorp::Tx& tx, const std::vector<std::string>& names, bool create = false);

}  // namespace vorptool
