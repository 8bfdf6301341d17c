/*
 * Builds one damaged file per block: each starts from a standard layout, rewrites page 3, the
 * top-level leaf, and in the nested shapes the pages it leads to, then stores the builder under a
 * name that says what is wrong. In a leaf entry, 1 marks a bucket whose value names its root page
 * and 0 marks a plain pair.
 */
#include "tests/vorp/damaged_shapes.h"

namespace vorp_test {

std::vector<DamagedShape> damagedShapes() {
  // A page id far past the five pages of the file that uses it.
  const uint64_t far = 956301312;
  std::vector<DamagedShape> all;
  {
    FileBuilder b = FileBuilder::standard(4096, 5);
    b.leaf(3, {{1, "a", bucketValue(4)}});
    b.leaf(4, {{0, "k", "v"}, {1, "x", bucketValue(4)}});
    all.push_back({"bucket inside itself", b});
  }
  {
    FileBuilder b = FileBuilder::standard(4096, 5);
    b.leaf(3, {{1, "a", bucketValue(4)}});
    b.leaf(4, {{0, "k", "v"}, {1, "y", bucketValue(3)}});
    all.push_back({"bucket containing its parent", b});
  }
  {
    FileBuilder b = FileBuilder::standard(4096, 5);
    b.leaf(3, {{1, "a", bucketValue(4)}});
    b.leaf(4, {{0, "k", "v"}, {1, "y", bucketValue(far)}});
    all.push_back({"root beyond the end", b});
  }
  {
    // The meta claims more pages than the file holds: the root lies below the mark.
    FileBuilder b = FileBuilder::standard(4096, 5);
    // Mark 9 over five pages: root 7 passes a check against the mark, so just a check against the
    // file's length catches it.
    b.meta(0, 3, 2, 9).meta(1, 3, 2, 9);
    b.leaf(3, {{1, "a", bucketValue(4)}});
    b.leaf(4, {{1, "y", bucketValue(7)}});
    all.push_back({"root beyond the end below the mark", b});
  }
  {
    FileBuilder b = FileBuilder::standard(4096, 5);
    // Both names lead to page 4, so it is reached twice without a cycle.
    b.leaf(3, {{1, "a", bucketValue(4)}, {1, "b", bucketValue(4)}});
    b.leaf(4, {{0, "k", "v"}});
    all.push_back({"shared subtree", b});
  }
  {
    // Keys out of order: a seek for either name misses it.
    FileBuilder b = FileBuilder::standard(4096, 6);
    b.leaf(3, {{1, "b", bucketValue(4)}, {1, "a", bucketValue(5)}});
    b.leaf(4, {{0, "k", "v"}}).leaf(5, {{0, "k", "w"}});
    all.push_back({"bucket not found by its name", b});
  }
  {
    FileBuilder b = FileBuilder::standard(4096, 4);
    b.leaf(3, {{1, "a", "xx"}});
    all.push_back({"bucket value too short", b});
  }
  {
    FileBuilder b = FileBuilder::standard(4096, 4);
    b.leaf(3, {{0, "a", "1"}});
    all.push_back({"pair at the top level", b});
  }
  return all;
}

}  // namespace vorp_test
