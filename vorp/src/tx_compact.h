// The compacted copy of a read-only transaction's state: every bucket tree rebuilt from its
// entries in key order, pages filled as fully as the split rule allows (a fill of 1.0),
// small buckets inline as a commit would leave them, no free pages. Pages are written in
// the order they fill; the two meta pages, which name the root, come last.
#pragma once

#include <cstdint>
#include <utility>

#include "vorp/errors.h"
#include "vorp/tx.h"

namespace vorp {

class TxImpl;

class Compactor {
 public:
  // tx: an open read-only transaction.
  explicit Compactor(const TxImpl& tx) : tx_(tx) {}
  // Writes the copy to write; the length of the new file, or the first error (the source's
  // or the sink's).
  std::pair<int64_t, Error> run(const Tx::PositionedSink& write);

 private:
  const TxImpl& tx_;
};

}  // namespace vorp
