// The cursor on the demo database in a real terminal: opening a bucket longer than the
// pane keeps the cursor's row on screen and highlighted, and the tree stays between the
// separator and the message line.
#include <sstream>

#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

struct SizeCase {
  const char* what;
  int w, h;
};

class Scroll : public AppTest, public ::testing::WithParamInterface<SizeCase> {};

// The escape sequences a styled row starts with (its first cell's colours).
std::string leadingStyle(const std::string& row) {
  size_t end = 0;
  while (row.compare(end, 2, "\x1b[") == 0) {
    const size_t m = row.find('m', end);
    if (m == std::string::npos) break;
    end = m + 1;
  }
  return row.substr(0, end);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

TEST_P(Scroll, DemoJLKeepsTheCursorRowHighlightedOnScreen) {
  const auto [what, w, h] = GetParam();
  ASSERT_EQ(runProgram({kMakeDemoDb, file("demo.vorp")}).status, 0);
  term(w, h).run({kProgram, "demo.vorp"});
  expectScreen("  + customers");
  term().keys({"j", "l"});
  expectScreen("    + customer-0001");
  const std::vector<std::string> plain = term().screen();
  const std::vector<std::string> styled = lines(term().styledScreenText());
  ASSERT_EQ(plain.size(), static_cast<size_t>(h));
  ASSERT_EQ(styled.size(), static_cast<size_t>(h));
  // The cursor's colours are the title's: the one row below the title that starts in
  // them is the cursor's, and it is customers, on the pane's first row.
  const std::string cursorStyle = leadingStyle(styled[0]);
  ASSERT_FALSE(cursorStyle.empty()) << styled[0];
  std::vector<int> highlighted;
  for (int y = 1; y < h; y++)
    if (leadingStyle(styled[static_cast<size_t>(y)]) == cursorStyle) highlighted.push_back(y);
  EXPECT_EQ(highlighted, std::vector<int>{2}) << term().styledScreenText();
  EXPECT_EQ(plain[2].substr(0, 13), "  - customers");
  EXPECT_EQ(plain[3].substr(0, 19), "    + customer-0001");
  // The separator and the message line hold nothing of the tree.
  EXPECT_EQ(plain[1].substr(0, static_cast<size_t>(w > 80 ? w / 2 : w)),
            std::string(static_cast<size_t>(w > 80 ? w / 2 : w), '='));
  EXPECT_EQ(plain[static_cast<size_t>(h - 1)].substr(0, 18), "Press '?' for help");
  EXPECT_EQ(plain[static_cast<size_t>(h - 1)].find("customer"), std::string::npos);
  // k and j again: the cursor stays in view.
  term().keys({"k"});
  expectScreen("  + config");
  term().keys({"j"});
  ASSERT_TRUE(term().waitFor([&](const std::string&) {
    const std::vector<std::string> rows = lines(term().styledScreenText());
    return rows.size() > 2 && leadingStyle(rows[2]) == cursorStyle &&
           term().screen()[2].starts_with("  - customers");
  })) << term().lastScreen();
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
}

const SizeCase kSizes[] = {{"at 80 by 24", 80, 24}, {"at 120 by 40", 120, 40}};

INSTANTIATE_TEST_SUITE_P(Scroll, Scroll, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return std::string(info.param.w == 80 ? "At80By24" : "At120By40");
                         });

}  // namespace
}  // namespace e2e
