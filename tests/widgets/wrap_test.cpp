// Wrapped text: a long line shows what its start alone shows, parts are one text, and the
// rows counted stop at the grid's last row.
#include "widgets/wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/memory_terminal.h"

namespace {

using term::MemoryTerminal;
using widgets::WrapFrame;

std::string repeated(std::string_view unit, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += unit;
  return s;
}

struct Drawn {
  std::vector<std::string> rows;
  int used;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};

Drawn draw(std::initializer_list<std::string_view> parts, const WrapFrame& frame, int width,
           int height) {
  MemoryTerminal t(width, height);
  const int used = widgets::DrawWrappedText(t, parts, frame);
  return {t.rows(), used};
}

// Repeated, each puts a different kind of character on the wrap boundaries in turn.
const std::string_view kUnits[] = {
    "abcdefg\xE4\xB8\xAD",  // a two-cell character
    "ab\xE4\xB8"
    "cd\xFF",  // invalid: a cut-off two-cell character, a stray byte
    "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80",  // two-cell characters only
    "x\xC3\xA9y\xE2\x80\x99z",  // one-cell characters of several bytes, cut at the byte
    "line\nbreaks\n\n",
};

TEST(DrawWrappedText, ALongLineShowsWhatItsStartShows) {
  constexpr int kRows = 12;
  for (std::string_view unit : kUnits) {
    const std::string text = repeated(unit, 4 << 20);
    for (int width : {2, 3, 7, 39}) {
      const WrapFrame frame{1, 0, width, 4, 8, 3};
      // A row takes at most 2 x width + 1 bytes: this start fills the grid and more.
      const std::string_view start = std::string_view(text).substr(0, kRows * (2 * width + 1) + 8);
      const Drawn whole = draw({text}, frame, width + 2, kRows);
      EXPECT_EQ(whole, draw({start}, frame, width + 2, kRows)) << unit << " " << width;
      EXPECT_EQ(whole.used, kRows);
    }
  }
}

TEST(DrawWrappedText, PartsDrawAsOneText) {
  for (std::string_view unit : kUnits) {
    const std::string text = repeated(unit, 60);
    const std::string_view v = text;
    for (int width : {3, 8}) {
      const WrapFrame frame{0, 0, width, 2, 8, 3};
      const Drawn one = draw({v}, frame, width, 40);
      for (size_t cut = 0; cut <= v.size(); ++cut)
        EXPECT_EQ(draw({v.substr(0, cut), "", v.substr(cut)}, frame, width, 40), one)
            << unit << " " << cut;
    }
  }
}

TEST(DrawWrappedText, RowsAboveTheGridCountRowsBelowItDoNot) {
  // "abcd", then the indent and 2 bytes, twice, then "ij": four rows.
  const WrapFrame at0{0, 0, 5, 2, 8, 3};
  const Drawn full = draw({"abcdefghij"}, at0, 5, 4);
  ASSERT_EQ(full.used, 4);
  struct Case {
    int y, used;
  } cases[] = {{-2, 4}, {-4, 4}, {-9, 4}, {1, 2}, {3, 0}, {5, 0}};
  for (const Case& c : cases) {
    WrapFrame frame = at0;
    frame.y = c.y;
    const Drawn d = draw({"abcdefghij"}, frame, 5, 3);
    EXPECT_EQ(d.used, c.used) << c.y;
    for (int y = 0; y < 3; ++y) {
      const int from = y - c.y;
      EXPECT_EQ(d.rows[static_cast<size_t>(y)],
                from >= 0 && from < 4 ? full.rows[static_cast<size_t>(from)] : "     ")
          << c.y << " " << y;
    }
  }
}

}  // namespace
