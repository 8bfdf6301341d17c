// The read-only transaction a session's tree reads from, and the owner of every view the
// tree takes into the file's map: keys and values of pairs, the leaves an opened bucket's
// index has read (model/leaf_index.h) and the engine's bucket handles. All of them are valid only
// while the snapshot is live. The session ends it before every write (a write that grows
// the map waits for every reader, and a reader held by the writing thread would never end);
// from then on nothing may follow a view: one that does stops the program, in every build.
#pragma once

#include <memory>

#include "vorp/fatal.h"
#include "vorp/vorp.h"

namespace model_detail {

class Snapshot {
 public:
  // Reads in tx; an absent tx (one that could not begin) makes an ended snapshot.
  explicit Snapshot(std::unique_ptr<vorp::Tx> tx) : tx_(std::move(tx)) {}
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  ~Snapshot() { end(); }

  bool live() const { return tx_ != nullptr; }
  // The transaction, while live.
  vorp::Tx& tx() const {
    vorp::assertThat(live(), "a view of an ended snapshot");
    return *tx_;
  }
  // Ends the transaction; every view taken from it is dead from here on.
  void end() {
    if (tx_) (void)tx_->Rollback();
    tx_.reset();
  }

 private:
  std::unique_ptr<vorp::Tx> tx_;
};

}  // namespace model_detail
