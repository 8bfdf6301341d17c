#include "vorp/errors.h"

#include <gtest/gtest.h>

#include "vorp/bytes.h"
#include "vorp/fatal.h"

namespace vorp {
namespace {

TEST(Errors, FixedErrorsCompareByIdentityNotText) {
  EXPECT_EQ(ErrTimeout.message(), "timeout");
  EXPECT_EQ(ErrTimeout, ErrTimeout);
  Error same_text = Error::make("timeout");
  EXPECT_FALSE(same_text == ErrTimeout);
  Error copy = ErrTimeout;
  EXPECT_EQ(copy, ErrTimeout);
  EXPECT_FALSE(Error());
  EXPECT_TRUE(ErrTimeout);
}

TEST(Bytes, AbsentDiffersFromEmpty) {
  Bytes absent;
  Bytes empty = Bytes::of("");
  EXPECT_TRUE(absent.absent());
  EXPECT_TRUE(empty.present());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(Bytes(static_cast<const uint8_t*>(nullptr), 0).present());
}

TEST(Bytes, OrderIsUnsignedBytewiseWithPrefixFirst) {
  EXPECT_LT(Bytes::of("ab").compare(Bytes::of("abc")), 0);
  EXPECT_GT(Bytes::of("\xff").compare(Bytes::of("a")), 0);
  EXPECT_EQ(Bytes::of("x").compare(Bytes::of("x")), 0);
}

void cleanupForTest() { fputs("cleanup-ran\n", stderr); }

TEST(FatalDeathTest, RunsCleanupThenPrintsMessage) {
  EXPECT_EXIT(
      {
        setFatalCleanup(cleanupForTest);
        fatal("page 7 already freed");
      },
      testing::ExitedWithCode(kFatalExitStatus), "cleanup-ran\npage 7 already freed\n");
  EXPECT_EXIT(assertThat(false, "managed tx rollback not allowed"), testing::ExitedWithCode(kFatalExitStatus),
              "assertion failed: managed tx rollback not allowed");
}

}  // namespace
}  // namespace vorp
