// How colour attributes become palette entries on a real terminal, including terminals
// with fewer colours than the 256-entry palette the program addresses.
#pragma once

#include "term/terminal.h"

namespace term {

// The palette entry (0..255) an attribute selects, or -1 for the terminal's default.
// Before the 256-colour mode is selected only the eight basic colours exist.
int paletteEntry(Attribute a, bool output256);

// The nearest of the first `available` entries (8 or 16) to entry c.
int reduceColour(int c, int available);

// Relative brightness 0..255 of an entry; the default (-1) counts as light for a
// foreground and dark for a background, as most terminals show it.
int brightness(int c, bool foreground);

// Whether a cell in fg on bg shows in reverse video where nothing is coloured (a terminal
// without colours, or NO_COLOR): the reverse flag, turned round when the background is the
// lighter, so that a dark-on-light row (the cursor, a title) still stands out.
bool reverseWithoutColour(Attribute fg, Attribute bg, bool output256);

// The no-color.org convention: NO_COLOR set to a non-empty value (whatever it is) asks for
// no colours. value is the variable's value, nullptr when it is not set.
bool noColourAsked(const char* value);

}  // namespace term
