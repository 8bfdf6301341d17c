// The value viewer in the real program: 'o' on a pair with a 64 MiB value, paging to its
// end and back, and the browser again where it was.
#include <cstdio>

#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using Viewer = AppTest;

std::string numberedRow(size_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "row %08zu\n", i);
  return buf;
}

TEST_F(Viewer, OpensA64MiBValuePagesToItsEndAndBackAndReturns) {
  constexpr size_t kSize = 64 << 20, kRowBytes = 13;
  const size_t rows = kSize / kRowBytes;
  std::string value;
  value.reserve(rows * kRowBytes);
  for (size_t i = 0; i < rows; ++i) value += numberedRow(i);
  Tree t;
  t.buckets["big"].pairs = {{"a", "short"}, {"v", value}};
  value = {};
  writeDatabase(file("big.db"), t);
  t = {};

  start({"big.db"});
  expectScreen("  + big");
  term().keys({"Enter", "j", "j", "o"});
  expectScreen("big → v");
  expectScreen("row 00000000");
  expectScreen("row 00000020");
  // The count of 5 million lines ends while the screen waits.
  expectScreen("line 1 of " + std::to_string(rows), 10s);
  term().keys({"End"});
  expectScreen(numberedRow(rows - 1).substr(0, 12));
  expectScreen("line " + std::to_string(rows - 20) + " of " + std::to_string(rows) + "  100%");
  term().keys({"PPage"});
  expectScreen(numberedRow(rows - 22).substr(0, 12));
  term().keys({"g"});
  expectScreen("line 1 of " + std::to_string(rows) + "  0%");
  term().keys({"Space"});
  expectScreen("line 22 of");
  term().keys({"v"});
  expectScreen("offset 0x110 of 0x");
  term().keys({"q"});
  expectScreen("Press '?' for help");
  // The cursor is still on the pair: 'o' opens it again.
  term().keys({"o"});
  expectScreen("line 1 of " + std::to_string(rows));
  term().keys({"Escape"});
  expectScreen("Press '?' for help");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
}

}  // namespace
}  // namespace e2e
