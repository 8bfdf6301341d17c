#include "shell/screen.h"

void drawBackground(term::Terminal& t, term::Attribute bg) { t.clear(term::colorDefault, bg); }

void layoutAndDrawScreen(term::Terminal& t, Screen& screen, Style style) {
  screen.performLayout();
  drawBackground(t, style.defaultBg);
  screen.drawScreen(style);
  (void)t.flush();
}
