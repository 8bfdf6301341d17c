/*
 * Checks the text made from byte counts and from ratios, mostly where rounding or a change of unit
 * matters.
 */
#include "base/byte_size.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteSize, HumanUnits) {
  // GiB is the largest unit used, and 300 MiB adds 300/1024 = 0.29, shown as 20.3.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1.0 MiB"},  // rounds into the next unit
      {1048576, "1.0 MiB"},
      {uint64_t(5) << 30, "5.0 GiB"},
      {(uint64_t(20) << 30) + (uint64_t(300) << 20), "20.3 GiB"},
      {uint64_t(2) << 40, "2048.0 GiB"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(base::humanBytes(n), text) << n;
}

// A whole of zero gives 0.0%.
TEST(ByteSize, Percentages) {
  EXPECT_EQ(base::percentOf(0, 0), "0.0%");
  EXPECT_EQ(base::percentOf(1, 3), "33.3%");
  EXPECT_EQ(base::percentOf(2, 3), "66.7%");
  EXPECT_EQ(base::percentOf(5, 5), "100.0%");
}

}  // namespace
