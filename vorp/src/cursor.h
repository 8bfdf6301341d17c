// The engine's side of Cursor, and the walk every lookup makes: the B+tree of one bucket in
// key order (First/Next), in reverse key order (Last/Prev), or from the place of one key
// (Seek, seek). Reads pages straight from the map and uses in-memory nodes where a write
// transaction has made them. Results are views valid until the transaction ends.
#pragma once

#include <cstdint>
#include <utility>

#include "vorp/bytes.h"
#include "vorp/cursor.h"
#include "page.h"

namespace vorp {

class BucketImpl;
class Node;

// Deepest tree a cursor follows. A valid file is far shallower (every branch has at least
// two children); a deeper descent means a cycle in a damaged file.
inline constexpr int maxTreeDepth = 48;

// Stops the program when a descent reaches page id at depth maxTreeDepth.
void checkTreeDepth(int depth, pgid id);

// One level of a cursor's path: a page or, where one exists, its in-memory node.
struct ElemRef {
  Page page;
  Node* node = nullptr;
  size_t index = 0;

  bool isLeaf() const;
  size_t count() const;
};

class CursorImpl {
 public:
  explicit CursorImpl(const BucketImpl* b) : bucket_(const_cast<BucketImpl*>(b)) {}

  // --- the calls of Cursor (vorp/vorp.h says what they do)
  std::pair<Bytes, Bytes> First();
  std::pair<Bytes, Bytes> Next();
  std::pair<Bytes, Bytes> Last();
  std::pair<Bytes, Bytes> Prev();
  std::pair<Bytes, Bytes> Seek(Bytes key);
  Cursor::Run PairRun(bool back) const;  // pair_run.cpp
  std::pair<Bytes, Bytes> Skip(size_t n, bool back);

  // --- engine internals
  struct KeyValue {
    Bytes key;
    Bytes value;
    uint32_t flags = 0;
  };
  // Seek without moving past the leaf: the entry at or after seek in the leaf reached, key
  // absent when the leaf has none there.
  KeyValue seek(Bytes seek);
  KeyValue keyValue() const;
  // The leaf node at the current position, materialising the path from the root.
  Node* node();
  // Positions on the first / next leaf that has entries (LeafCursor); false past the last.
  bool firstLeaf();
  bool nextLeaf();
  // The levels in use, level(0) (the root) to level(depth() - 1), the one the cursor
  // stands on (here()).
  int depth() const { return depth_; }
  const ElemRef& level(size_t i) const { return stack_[i]; }
  const ElemRef& here() const { return stack_[depth_ - 1]; }

 private:
  // The levels in use, stack_[0] to stack_[depth_ - 1]. The storage is left uninitialised:
  // a cursor is made for every lookup and uses only a few levels.
  struct Stack {
    Stack() {}
    ElemRef& operator[](size_t i) { return at[i]; }
    const ElemRef& operator[](size_t i) const { return at[i]; }
    union {
      ElemRef at[maxTreeDepth];
    };
  };

  // Descends from the top of the stack to the first (last: the last) entry below its
  // current index.
  void descend(bool last);
  // The entry after (back: before) the current one; key absent at the end.
  KeyValue step(bool back);
  KeyValue next() { return step(false); }
  void search(Bytes key, pgid id);
  void searchNode(Bytes key, Node* n);
  void searchPage(Bytes key, Page p);
  void nsearch(Bytes key);
  void push(Page p, Node* n);
  void assertOpen() const;
  void countLeaf();
  // First (last: Last): the walk from the root.
  std::pair<Bytes, Bytes> end(bool last);
  static std::pair<Bytes, Bytes> entry(const KeyValue& kv);
  // Moves the deepest level at or above from that has an element on the walk's side of its
  // position onto that element; that level, or -1 when there is none.
  int stepLevel(int from, bool back);

  BucketImpl* bucket_;
  Stack stack_;
  int depth_ = 0;  // elements in use
  // Leaves reached since the last First, Last or Seek. A walk reaches each leaf once, so
  // more leaves than the bucket can have means a damaged tree that reaches pages more than
  // once.
  uint64_t leaves_ = 0;
};

}  // namespace vorp
