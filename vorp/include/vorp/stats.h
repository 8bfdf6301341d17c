// What Tx::Stats reports: how the pages of one committed state are used.
#pragma once

#include <cstdint>

namespace vorp {

struct TxStats {
  int64_t fileSize = 0;       // bytes of the file now
  uint32_t pageSize = 0;
  uint64_t pages = 0;         // the high-water mark: ids below it are in use, free or pending
  // Pages the free-page list holds. A read-only transaction counts every listed page as
  // free; only the write transaction knows which of them are pending (freed by a recent
  // commit of this handle and held while older readers may still see them).
  uint64_t freePages = 0;
  uint64_t pendingPages = 0;

  // Pages in use by kind. A branch or leaf page longer than one page counts once as its
  // kind; its further pages count as overflow.
  uint64_t metaPages = 0;
  uint64_t freelistPages = 0;
  uint64_t branchPages = 0;
  uint64_t leafPages = 0;
  uint64_t overflowPages = 0;

  int depth = 0;               // levels of the deepest bucket tree (a lone root leaf: 1)
  uint64_t inlineBuckets = 0;  // buckets stored inside their parent's leaf (the root not counted)
  uint64_t pagedBuckets = 0;   // buckets with pages of their own (the root not counted)
  uint64_t pairs = 0;
  uint64_t keyBytes = 0;    // keys of pairs and names of buckets
  uint64_t valueBytes = 0;  // values of pairs

  // Bytes that headers, elements, keys and values take in branch and leaf pages, and the
  // bytes of those pages: the average fill of a kind is used / total.
  uint64_t leafBytesUsed = 0;
  uint64_t leafBytesTotal = 0;
  uint64_t branchBytesUsed = 0;
  uint64_t branchBytesTotal = 0;
};

// What Tx::Free reports: the pages the free-page list holds, counted as Stats counts them,
// and the bytes they occupy.
struct FreeSpace {
  uint64_t pages = 0;
  uint64_t bytes = 0;
};

}  // namespace vorp
