/*
 * Builds the default colours; title and cursor share one pair.
 */
#include "shell/style.h"

Style defaultStyle() {
  Style s;
  s.defaultBg = 1;
  s.defaultFg = 8;
  s.titleFg = 1;
  s.titleBg = 3;
  s.cursorFg = 1;
  s.cursorBg = 3;
  return s;
}
