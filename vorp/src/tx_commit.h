// Commit: turns the write transaction's nodes into new pages, writes them and the new free
// list, flushes, and only then writes the meta page that makes the new state current.
#pragma once

#include "vorp/errors.h"

namespace vorp {

class DBImpl;
class TxImpl;

// The commit of one open write transaction, step by step; the transaction rolls back when a
// step fails.
class Committer {
 public:
  explicit Committer(TxImpl& tx);
  Error run();

 private:
  // The new state up to its meta page: the nodes spilled to pages, the free list, every
  // page written and flushed.
  Error writeState();
  // The old free list freed, the new one written to pages of its own.
  Error writeFreelist();
  // Every page not yet written, then a flush.
  Error writePages();
  // Strict mode: the new state is checked before it is made current.
  void checkStrictly();
  // The meta page that makes the new state current, then a flush.
  Error writeMeta();

  TxImpl& tx_;
  DBImpl& db_;
};

}  // namespace vorp
