#include "app/lock_wait.h"

#include <gtest/gtest.h>

#include <string>

#include "term/memory_terminal.h"

namespace {

const Style kStyle = defaultStyle();

TEST(LockWait, ShowsTheWaitAndDropsTheKeysTypedMeanwhile) {
  term::MemoryTerminal t(80, 24);
  LockWait wait(t, kStyle, "work.vorp");
  EXPECT_FALSE(wait.waited());
  t.pushInput("jDy");  // would delete the bucket under the cursor once the file is open
  EXPECT_TRUE(wait.keepWaiting());
  EXPECT_TRUE(wait.waited());
  EXPECT_EQ(t.pendingEvents(), 0u);
  EXPECT_EQ(t.row(0).find("Waiting for work.vorp: locked by another process; q or Ctrl+C gives up"),
            0u)
      << t.row(0);
  EXPECT_TRUE(wait.keepWaiting());  // nothing typed: the wait goes on, drawn once
  EXPECT_EQ(t.flushes().size(), 1u);
}

TEST(LockWait, QEscAndCtrlCGiveUpAndNothingElseDoes) {
  const struct {
    std::string typed;
    bool keepsWaiting;
  } cases[] = {
      {"jq", false},
      {"j\x1b", false},
      {"j\x03", false},
      {"\x1b"
       "q",
       false},  // Alt+q too
      {"Q", true},
      {"x", true},
      {"\r", true},
      {"\x1b[A", true},  // an arrow key
  };
  for (const auto& c : cases) {
    term::MemoryTerminal t(80, 24);
    LockWait wait(t, kStyle, "work.vorp");
    t.pushInput(c.typed);
    EXPECT_EQ(wait.keepWaiting(), c.keepsWaiting) << testing::PrintToString(c.typed);
  }
}

TEST(LockWait, AResizeDrawsTheTextAgainWrappedToTheNewWidth) {
  term::MemoryTerminal t(80, 24);
  LockWait wait(t, kStyle, "work.vorp");
  ASSERT_TRUE(wait.keepWaiting());
  t.resize(30, 6);
  ASSERT_TRUE(wait.keepWaiting());
  ASSERT_EQ(t.flushes().size(), 2u);
  // Pieces of 29 columns, the last column left free.
  std::string shown;
  for (int y = 0; y < 3; ++y) shown += t.row(y).substr(0, 29);
  EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), LockWait::text("work.vorp"));
}

TEST(LockWait, AnUnprintableNameIsQuoted) {
  EXPECT_EQ(LockWait::text("a\x1b]0;x\x07.db"),
            "Waiting for \"a\\x1b]0;x\\a.db\": locked by another process; q or Ctrl+C gives up");
}

// Without a wait the keys typed are the browser's; after one, what arrived until the file
// opened is dropped.
TEST(LockWait, TypeAheadIsDroppedOnlyAfterAWait) {
  term::MemoryTerminal t(80, 24);
  LockWait wait(t, kStyle, "work.vorp");
  (void)t.flush();
  t.pushInput("Dy");
  wait.dropTypeAhead();
  EXPECT_EQ(t.pendingEvents(), 2u);
  ASSERT_TRUE(wait.keepWaiting());
  EXPECT_EQ(t.pendingEvents(), 0u);
  t.pushInput("Dy");
  (void)t.flush();
  wait.dropTypeAhead();
  EXPECT_EQ(t.pendingEvents(), 0u);
}

}  // namespace
