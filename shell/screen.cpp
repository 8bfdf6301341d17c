/*
 * Redraws a screen from layout to flush, and draws the title row.
 */
#include "shell/screen.h"

#include <algorithm>
#include <string>

#include "widgets/util.h"

void drawBackground(term::Terminal& t, term::Attribute bg) { t.clear(term::colorDefault, bg); }

void layoutAndDrawScreen(term::Terminal& t, Screen& screen, Style style) {
  screen.performLayout();
  drawBackground(t, style.defaultBg);
  screen.drawScreen(style);
  (void)t.flush();
}

void drawTitleRow(term::Terminal& t, std::string_view text, Style style) {
  // Width 80 with 7 cells of text gives 37 a side, 81 in all: the extra 1 keeps the halving from
  // leaving the right edge bare.
  const int pad =
      std::max((t.size().width - static_cast<int>(widgets::layoutLength(text))) / 2 + 1, 0);
  const std::string padding(static_cast<size_t>(pad), ' ');
  widgets::DrawStringAtPoint(t, padding + std::string(text) + padding, 0, 0, style.titleFg,
                             style.titleBg);
}
