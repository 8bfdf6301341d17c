/*
 * Checks the read-only view of a page and the helpers beside it: type names, key comparison,
 * element access with its bounds checks, and the merging of sorted page id lists. Pages are built
 * as strings and read in place, and the damaged ones are made by overwriting single header or
 * element fields of a valid page.
 */
#include "page.h"

#include <gtest/gtest.h>

#include "tests/vorp/read_fixture.h"
#include "vorp/fatal.h"

namespace vorp_test {
namespace {

using vorp::Page;
using vorp::pgids;

// The view points into the string, which must outlive it and everything read through it.
vorp::Page view(const std::string& s) { return Page(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(Page, TypeNamesTestBitsInOrder) {
  const struct {
    uint16_t flags;
    const char* name;
  } cases[] = {{0x01, "branch"}, {0x02, "leaf"},        {0x03, "branch"},         {0x04, "meta"},
               {0x10, "freelist"}, {0x20, "unknown<20>"}, {0x0100, "unknown<100>"}, {0, "unknown<00>"}};
  // With both 0x01 and 0x02 set, the branch bit wins because it is tested first. Unknown flags
  // print in hex with at least two digits, so 0 gives 00.
  for (auto c : cases) EXPECT_EQ(vorp::pageTypeName(c.flags), c.name) << c.flags;
}

TEST(KeyOrder, LongKeysCompareBytewiseUnsignedWithPrefixFirst) {
  const struct {
    std::string a, b;
    int want;
  } cases[] = {
      {"abcdefgh", "abcdefgh", 0},
      {"abcdefgh", "abcdefghi", -1},          // prefix first
      {"abcdefgX", "abcdefgh", -1},           // last byte of the first word
      {"\x01" "bcdefgh", "\xff" "bcdefgh", -1},     // unsigned, not signed
      {"abcdefgh12", "abcdefgh02", 1},        // equal first word, differ after it
      {std::string(40, 'k') + "a", std::string(40, 'k') + "b", -1},
      {std::string("a\0\0\0\0\0\0\0z", 9), std::string("a\0\0\0\0\0\0\0", 8), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(B(c.a).compare(B(c.b)), c.want) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign exactly, so compare has to return -1, 0 or 1 and not
    // just any negative or positive number.
    EXPECT_EQ(B(c.b).compare(B(c.a)), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(Page, LeafElementsAreViewsAtTheirPositions) {
  std::string bytes = leafPage(7, {{0, "abc", "hello"}, {1, "b", ""}}, 4096);
  Page p = view(bytes);
  EXPECT_EQ(p.id(), 7u);
  EXPECT_TRUE(p.isLeaf());
  EXPECT_EQ(p.count(), 2);
  vorp::LeafElem e0 = p.leafElement(0), e1 = p.leafElement(1);
  EXPECT_EQ(e0.key.str(), "abc");
  EXPECT_EQ(e0.value.str(), "hello");
  EXPECT_EQ(e0.flags, 0u);
  // Data of element 0 follows the element array directly.
  EXPECT_EQ(e0.key.data(), p.data() + 16 + 2 * 16);
  EXPECT_EQ(e1.flags, vorp::bucketLeafFlag);
  // A zero-length value is still present, not absent.
  EXPECT_TRUE(e1.value.present());
  EXPECT_EQ(e1.value.size(), 0u);
}

TEST(PageDeathTest, ElementsAndDataOutsideTheViewStop) {
  std::string bytes = leafPage(7, {{0, "abc", "hello"}}, 64);
  // Value length running past the page.
  std::string longValue = bytes;
  uint32_t huge = 0xFFFFFFF0;
  // Overwrites the value size of element 0. Its data starts at byte 32, and 32 + 3 + 0xFFFFFFF0
  // wraps to 19 in 32 bits, which would look as if it fit the 64-byte page.
  std::memcpy(&longValue[16 + 12], &huge, 4);
  EXPECT_EXIT(view(longValue).leafElement(0), ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "page 7: data of element 0 lies outside the page");
  // A count larger than the elements the page can hold.
  std::string manyElements = bytes;
  // Byte 10 is the low byte of the count. Element 5 would start at 16 + 5 * 16 = 96, beyond the 64
  // bytes, though the count of 9 admits it.
  manyElements[10] = 9;
  EXPECT_EXIT(view(manyElements).leafKey(5), ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "page 7: element 5 lies outside the page");
  // Element 1 would fill bytes 32 to 47, inside the page, but the count is 1, so the index must be
  // checked against the count too.
  EXPECT_EXIT(view(bytes).branchPgid(1), ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "page 7: element 1 lies outside the page");
}

TEST(Pgids, MergeKeepsOrderAndDuplicates) {
  const struct {
    pgids a, b, want;
  } cases[] = {
      {{}, {}, {}},
      {{1, 3}, {}, {1, 3}},
      {{}, {2}, {2}},
      {{4, 5, 9, 10, 11}, {1, 2, 6, 12}, {1, 2, 4, 5, 6, 9, 10, 11, 12}},
      {{3, 5}, {5, 6}, {3, 5, 5, 6}},
      {{7}, {1, 2, 3}, {1, 2, 3, 7}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorp::merge(c.a, c.b), c.want);
    // One slot more than needed: a longer destination is accepted and filled from the front, so
    // the spare last slot is dropped before comparing.
    pgids dst(c.a.size() + c.b.size() + 1, 0);
    vorp::mergepgids(dst, c.a, c.b);
    dst.pop_back();
    EXPECT_EQ(dst, c.want);
  }
}

TEST(PgidsDeathTest, MergeIntoAShortListStops) {
  // The parentheses make dst two zeros, one slot short of the three ids to merge.
  pgids a{1, 2}, b{3}, dst(2);
  EXPECT_EXIT(vorp::mergepgids(dst, a, b), ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "^mergepgids bad len 2 < 2 \\+ 1\n$");
}

}  // namespace
}  // namespace vorp_test
