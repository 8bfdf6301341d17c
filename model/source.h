// The read-only transaction a session's tree reads from. The tree keeps views into the
// file's map (keys, values, engine bucket handles) that are valid only while it lasts, so
// the session ends it before every write: a write that grows the map waits for every
// reader, and a reader held by the writing thread would never end.
#pragma once

#include <memory>

#include "vorp/vorp.h"

namespace model_detail {

struct Source {
  explicit Source(std::unique_ptr<vorp::Tx> t) : tx(std::move(t)) {}
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() { end(); }

  bool live() const { return tx != nullptr; }
  // Ends the transaction; every view taken from it is dead from here on.
  void end() {
    if (tx) (void)tx->Rollback();
    tx.reset();
  }

  std::unique_ptr<vorp::Tx> tx;
};

}  // namespace model_detail
