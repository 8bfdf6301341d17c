// Every engine-side class at once, for the white-box tests (they reach this folder through
// the vorp_internals target, the one seam to the engine's internals).
#pragma once

#include "vorp/vorp.h"

#include "arena.h"
#include "bucket.h"
#include "cursor.h"
#include "db.h"
#include "freelist.h"
#include "inodes.h"
#include "mapping.h"
#include "meta.h"
#include "node.h"
#include "page.h"
#include "page_allocator.h"
#include "tx.h"
#include "vorp/sys.h"

namespace vorp {

// The engine side of a handle the public API gave out (every DB is a DBImpl).
inline std::unique_ptr<DBImpl> engineSide(std::unique_ptr<DB> db) {
  return std::unique_ptr<DBImpl>(static_cast<DBImpl*>(db.release()));
}

}  // namespace vorp
