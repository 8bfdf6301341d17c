/*
 * Checks the in-memory tree nodes of a write transaction: editing entries, measuring size, writing
 * to page bytes and reading back, moving through a page tree, and freeing a page. Nodes are either
 * made empty through the fixture and filled with put or append, or loaded from the pages of a
 * small built image. Written pages are compared with bytes laid out by the independent builder, or
 * with a second write of the same node. Entries hold views, so the strings and buffers behind them
 * must outlive each use of the node. Broken invariants are checked as death tests, which expect
 * the process to exit with the engine's fatal status and message.
 */
#include "node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vorp/read_fixture.h"
#include "db.h"
#include "vorp/fatal.h"
#include "tx.h"
#include "internals.h"

namespace vorp_test {
namespace {

using vorp::Inode;
using vorp::Node;

const auto stops = ::testing::ExitedWithCode(vorp::kFatalExitStatus);

// Nodes of the root bucket of a write transaction over branchOverLeaves (pgid 7).
class NodeTest : public ::testing::Test {
 protected:
  // A new node has no page and no entries; the flag chooses leaf or branch. The tests never delete
  // the nodes they get here.
  Node* leaf() { return db.tx->newNode(&db.tx->root(), true); }
  Node* branch() { return db.tx->newNode(&db.tx->root(), false); }
  static std::vector<std::string> keys(const Node* n) {
    std::vector<std::string> out;
    for (const Inode& in : n->inodes()) out.push_back(in.key.str());
    return out;
  }
  // GoogleTest builds a new fixture for each test, so pages freed or nodes loaded in one test
  // cannot affect the next.
  ImageDb db{FileBuilder::branchOverLeaves(), true};
};

TEST_F(NodeTest, PutReplacesInPlaceOrInsertsWhereOldKeyBelongs) {
  Node* n = leaf();
  n->put(B("b"), B("b"), B("1"), 0, 0);
  n->put(B("d"), B("d"), B("2"), 0, 0);
  // The old key "b" is found, so value and flags are overwritten and the count stays at two.
  n->put(B("b"), B("b"), B("3"), 0, vorp::bucketLeafFlag);
  EXPECT_EQ(keys(n), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(n->inodes()[0].value.str(), "3");
  EXPECT_EQ(n->inodes()[0].flags, vorp::bucketLeafFlag);
  EXPECT_FALSE(n->unbalanced());
  // A missing oldKey inserts at its place even under another new key.
  n->put(B("c"), B("cc"), B("4"), 0, 0);
  EXPECT_EQ(keys(n), (std::vector<std::string>{"b", "cc", "d"}));
  // Views are stored as passed.
  std::string mine = "e";
  // The stored key must point at the very bytes of mine, at index 3 after "b", "cc" and "d". A
  // caller therefore has to keep those bytes alive as long as the node uses them.
  n->put(B(mine), B(mine), B(mine), 0, 0);
  EXPECT_EQ(n->inodes()[3].key.data(), reinterpret_cast<const uint8_t*>(mine.data()));
}

TEST_F(NodeTest, DelRemovesOnlyExistingKeys) {
  Node* n = leaf();
  n->put(B("a"), B("a"), B("1"), 0, 0);
  // Deleting a missing key must not mark the node unbalanced; only the removal of a real entry
  // does, as the second del shows.
  n->del(B("b"));
  EXPECT_EQ(n->inodes().size(), 1u);
  EXPECT_FALSE(n->unbalanced());
  n->del(B("a"));
  EXPECT_TRUE(n->inodes().empty());
  EXPECT_TRUE(n->unbalanced());
}

TEST_F(NodeTest, SizeCountsHeaderElementsKeysAndValues) {
  Node* n = leaf();
  EXPECT_EQ(n->size(), 16u);
  // With no entries the answer is true even for a limit of 0, although the header alone takes 16
  // bytes.
  EXPECT_TRUE(n->sizeLessThan(0));
  n->put(B("abc"), B("abc"), B("12345"), 0, 0);
  n->put(B("x"), B("x"), B(""), 0, 0);
  // 16 for the header, two elements of 16, then 3 + 5 bytes for "abc" and its value and 1 for "x":
  // 16 + 32 + 9 = 57. The limit is strict, so 57 is not less than 57.
  EXPECT_EQ(n->size(), 57u);
  EXPECT_FALSE(n->sizeLessThan(57));
  EXPECT_TRUE(n->sizeLessThan(58));
  EXPECT_EQ(n->minKeys(), 1u);
  EXPECT_EQ(branch()->minKeys(), 2u);
}

TEST_F(NodeTest, WriteLaysOutTheLeafFormatAndReadGivesItBack) {
  Node* n = leaf();
  n->put(B("k1"), B("k1"), B("value"), 0, 0);
  n->put(B("k2"), B("k2"), B(""), 0, vorp::bucketLeafFlag);
  std::vector<uint8_t> buf(4096, 0);
  vorp::MutPage p(buf.data(), buf.size());
  // The caller sets the id before the write; it is part of the compared bytes, and read takes the
  // node's pgid from it.
  p.setId(5);
  n->write(p);
  std::string want = leafPage(5, {{0, "k1", "value"}, {1, "k2", ""}}, 4096);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), want.begin()));

  Node* back = leaf();
  back->read(p.view());
  EXPECT_EQ(back->pgid(), 5u);
  EXPECT_TRUE(back->isLeaf());
  EXPECT_EQ(back->key().str(), "k1");
  EXPECT_EQ(keys(back), (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(back->inodes()[1].flags, vorp::bucketLeafFlag);
  EXPECT_TRUE(back->inodes()[1].value.present());
  // Key data starts after the header and two elements: 16 + 2 * 16 = 48.
  EXPECT_EQ(back->inodes()[0].key.data(), buf.data() + 48);  // a view, not a copy
}

TEST_F(NodeTest, AWriteThatLeavesLongValuesOutMakesTheSamePageWithThemInBetween) {
  const size_t ps = 4096;
  const size_t edge = Node::outsideValueBytes;
  const struct {
    const char* what;
    std::vector<size_t> values;  // sizes, one entry each
    size_t out;                  // bytes left out
  } cases[] = {
      {"short values only", {5, 0, 300}, 0},
      {"one just too short", {edge - 1}, 0},
      {"one long value alone", {edge}, edge},
      {"long ones among short ones", {7, 3 * edge + 11, 0, edge, 40}, 4 * edge + 11},
      {"long ones back to back", {2 * edge, edge + 1}, 3 * edge + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> values;
    Node* n = leaf();
    for (size_t i = 0; i < c.values.size(); ++i)
      values.push_back(std::string(c.values[i], char('a' + i)));
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string key = "key" + std::to_string(i);
      // The first key only serves the lookup, but the second is stored as a view. The local string
      // dies at the end of each pass, so its bytes are copied into the transaction first.
      n->put(B(key), vorp::Bytes(db.tx->copy(B(key))), B(values[i]), 0, 0);
    }
    ASSERT_EQ(n->outsideBytes(), c.out);
    // Whole pages with at least one byte to spare: a size of 57 gives 4096, and a size of exactly
    // 4096 gives 8192.
    const size_t run = (n->size() / ps + 1) * ps;
    std::vector<uint8_t> whole(run, 0);
    vorp::MutPage p(whole.data(), whole.size());
    p.setId(9);
    n->write(p);

    // The second write gets a buffer shorter by exactly the bytes left out, since it closes the
    // gaps where the long values would lie.
    std::vector<uint8_t> part(run - c.out, 0);
    vorp::MutPage q(part.data(), part.size());
    q.setId(9);
    vorp::OutsideList outside;
    n->write(q, &outside);
    std::string got;
    size_t from = 0;
    for (const vorp::OutsideBytes& o : outside) {
      EXPECT_GE(o.bytes.size(), edge);
      // Each offset counts in the shortened page, so after splicing in a value the copy resumes at
      // that same offset. This relies on the list being in ascending order.
      got.append(reinterpret_cast<const char*>(part.data()) + from, o.at - from);
      got += o.bytes.view();
      from = o.at;
    }
    got.append(reinterpret_cast<const char*>(part.data()) + from, part.size() - from);
    EXPECT_TRUE(got == std::string(whole.begin(), whole.end()));
  }
}

TEST_F(NodeTest, BranchRoundTripAndEmptyNodes) {
  Node* b = branch();
  b->put(B("m"), B("m"), vorp::Bytes(), 4, 0);
  b->put(B("a"), B("a"), vorp::Bytes(), 6, 0);
  std::vector<uint8_t> buf(4096, 0);
  vorp::MutPage p(buf.data(), buf.size());
  p.setId(2);
  b->write(p);
  EXPECT_EQ(p.flags(), vorp::branchPageFlag);
  // The page's flags decide the kind: a node made as a leaf becomes a branch here, and further
  // down a branch becomes a leaf.
  Node* back = leaf();
  back->read(p.view());
  EXPECT_FALSE(back->isLeaf());
  EXPECT_EQ(keys(back), (std::vector<std::string>{"a", "m"}));
  EXPECT_EQ(back->inodes()[0].pgid, 6u);
  EXPECT_EQ(back->inodes()[1].pgid, 4u);

  std::vector<uint8_t> empty(4096, 0);
  vorp::MutPage e(empty.data(), empty.size());
  leaf()->write(e);
  EXPECT_EQ(e.flags(), vorp::leafPageFlag);
  EXPECT_EQ(e.count(), 0);
  EXPECT_TRUE(std::all_of(empty.begin() + 16, empty.end(), [](uint8_t c) { return c == 0; }));
  Node* fromEmpty = branch();
  fromEmpty->read(e.view());
  EXPECT_TRUE(fromEmpty->isLeaf());
  EXPECT_TRUE(fromEmpty->inodes().empty());
  EXPECT_TRUE(fromEmpty->key().absent());
}

TEST_F(NodeTest, NavigatesChildrenAndSiblingsOfAPageTree) {
  Node* root = db.tx->root().node(3, nullptr);
  EXPECT_EQ(db.tx->root().rootNode(), root);
  EXPECT_EQ(keys(root), (std::vector<std::string>{"b", "d", "f"}));
  Node* first = root->childAt(0);
  Node* last = root->childAt(2);
  EXPECT_EQ(first->pgid(), 4u);
  EXPECT_EQ(first->parent(), root);
  EXPECT_EQ(root->childAt(0), first);  // cached
  // Only children already loaded are listed, here the first and the last. The index of last is
  // still 2, its place among the parent's entries.
  EXPECT_EQ(root->children().size(), 2u);
  EXPECT_EQ(root->childIndex(last), 2u);
  EXPECT_EQ(first->prevSibling(), nullptr);
  EXPECT_EQ(last->nextSibling(), nullptr);
  EXPECT_EQ(root->nextSibling(), nullptr);
  EXPECT_EQ(root->prevSibling(), nullptr);
  Node* middle = first->nextSibling();
  EXPECT_EQ(middle->pgid(), 5u);
  EXPECT_EQ(last->prevSibling(), middle);
  EXPECT_EQ(middle->root(), root);
  EXPECT_TRUE(vorp::nodesLess(first, middle));
  EXPECT_FALSE(vorp::nodesLess(middle, first));

  root->removeChild(middle);
  EXPECT_EQ(root->children(), (std::vector<Node*>{first, last}));
  // Removing a child that is no longer listed changes nothing.
  root->removeChild(middle);
  EXPECT_EQ(root->children().size(), 2u);
}

TEST_F(NodeTest, FreeHandsThePageToTheFreeList) {
  Node* n = db.tx->root().node(3, nullptr)->childAt(1);
  n->free();
  // Freeing clears the node's page id, which is what makes the second call below do nothing.
  EXPECT_EQ(n->pgid(), 0u);
  EXPECT_EQ(db.opened.db->freelist().pending().at(db.tx->meta().txid), vorp::pgids{5});
  n->free();  // without a page: nothing
  EXPECT_EQ(db.opened.db->freelist().pendingCount(), 1u);
}

TEST_F(NodeTest, WritesUpTo65534Entries) {
  Node* n = leaf();
  std::vector<std::string> keys(65535);
  for (size_t i = 0; i < keys.size(); ++i) {
    // The index goes in as two bytes, high byte first, so the keys ascend as append receives them:
    // 258 becomes bytes 1 and 2, then "k".
    keys[i] = std::string(1, char(i >> 8)) + char(i & 0xFF) + "k";
    if (i + 1 < keys.size()) n->append(Inode{0, 0, B(keys[i]), B("")});
  }
  std::vector<uint8_t> buf(n->size(), 0);
  n->write(vorp::MutPage(buf.data(), buf.size()));
  // The entry count is a 16-bit field at offset 10 of the page header. 65534 is the largest count
  // accepted; one more entry stops the write.
  EXPECT_EQ(vorp::load16(buf.data() + 10), 65534);
  n->append(Inode{0, 0, B(keys.back()), B("")});
  buf.assign(n->size(), 0);
  vorp::MutPage p(buf.data(), buf.size());
  p.setId(9);
  EXPECT_EXIT(n->write(p), stops, "^inode overflow: 65535 \\(pgid=9\\)\n$");
}

TEST_F(NodeTest, BrokenInvariantsStop) {
  Node* n = leaf();
  // The mark itself is already out of range: with pgid 7, only ids up to 6 pass. The statement
  // runs in a child process, so the node here stays empty for the next checks.
  EXPECT_EXIT(n->put(B("a"), B("a"), B("v"), 7, 0), stops, "^pgid \\(7\\) above high water mark \\(7\\)\n$");
  EXPECT_EXIT(n->put(B(""), B("a"), B("v"), 0, 0), stops, "^put: zero-length old key\n$");
  EXPECT_EXIT(n->put(B("a"), vorp::Bytes(), B("v"), 0, 0), stops, "^put: zero-length new key\n$");
  EXPECT_EXIT(n->childAt(3), stops, "^invalid childAt\\(3\\) on a leaf node\n$");

  Node* b = branch();
  b->put(B("a"), B("a"), vorp::Bytes(), 4, 0);
  std::vector<uint8_t> buf(4096, 0);
  vorp::MutPage p(buf.data(), buf.size());
  p.setId(4);
  // The node has a child on page 4 and is being written to page 4, so the page would name itself.
  EXPECT_EXIT(b->write(p), stops, "^assertion failed: write: circular dependency occurred\n$");

  // A branch naming its own page as a child.
  ImageDb cyclic(FileBuilder::branchOverLeaves().branch(3, {{"b", 4}, {"z", 3}}), true);
  vorp::Node* top = cyclic.tx->root().node(3, nullptr);
  EXPECT_EQ(top->childAt(0)->pgid(), 4u);
  EXPECT_EXIT(top->childAt(1), stops, "page 3: branch names a page above it as its child");

  std::string zeroKey = leafPage(3, {{0, "", "v"}}, 4096);
  vorp::Page zp(reinterpret_cast<const uint8_t*>(zeroKey.data()), zeroKey.size());
  EXPECT_EXIT(leaf()->read(zp), stops, "^assertion failed: read: zero-length inode key\n$");
}

}  // namespace
}  // namespace vorp_test
