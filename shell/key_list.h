// The list of every key, on a screen of its own that scrolls: the title on row 0, the keys
// and what they do below it, one line of the list each, and on the last row the key hint
// beside which rows are shown. At widths where a line does not fit, its keys wrap after a
// comma and its description between words, each in its own column. The lines come from
// the screen that opens it.
//
//   j k ↓ ↑  a row    pgdn pgup space ctrl+f ctrl+b  a page    g G home end  the ends
//   q esc  back to the browser; every other key stays
#pragma once

#include <string>
#include <vector>

#include "shell/screen.h"

// One line of the list: the keys as shown ("g,home"), what they do.
struct KeyLine {
  std::string keys;
  std::string description;
};

inline constexpr const char* keyListTitle = "All keys";
inline constexpr const char* keyListHint = "q back  j k scroll";

class KeyListScreen : public Screen {
 public:
  KeyListScreen(term::Terminal& t, std::vector<KeyLine> lines);

  void drawScreen(Style style) override;
  ScreenIndex handleKeyEvent(const term::Event& event) override;
  // Lays the lines out again when the width has changed, the top row on the line it showed.
  void performLayout() override;

  // The rows of the list as laid out for the width, and the first one shown.
  const std::vector<std::string>& rows() const { return rows_; }
  size_t top() const { return top_; }
  // "A-B of N": the rows shown, as the last row says.
  std::string positionText() const;

 private:
  int pageRows() const;  // list rows on screen (at least one)
  void scrollTo(ptrdiff_t row);
  // The rows for width: each line's keys right-aligned in a column as wide as the widest
  // keys (at most half the width), its description after two cells.
  void layOut(int width);

  term::Terminal& term_;
  std::vector<KeyLine> lines_;
  std::vector<std::string> rows_;
  std::vector<size_t> lineOfRow_;  // the line each row belongs to
  int layoutWidth_ = -1;
  size_t top_ = 0;
};
