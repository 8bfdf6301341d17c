// The six colour attributes every screen draws with; passed by value.
#pragma once

#include "term/terminal.h"

struct Style {
  term::Attribute defaultBg = 0;
  term::Attribute defaultFg = 0;
  term::Attribute titleFg = 0;
  term::Attribute titleBg = 0;
  term::Attribute cursorFg = 0;
  term::Attribute cursorBg = 0;
};

// White on black, titles and the cursor row black on green (256-colour numbering).
Style defaultStyle();
