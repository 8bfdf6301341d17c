/*
 * Turns colour attributes into palette entries by index arithmetic, and compares the brightness of
 * those entries to choose reverse video where no colour is shown.
 */
#include "term/palette.h"

namespace term {

int paletteEntry(Attribute a, bool output256) {
  const int n = a & colorMask;
  if (n == 0) return -1;
  // Attributes sit one above their entry, 0 being the default: 1 gives entry 0, 256 gives 255, and
  // larger values are held at 255.
  const int c = n > 256 ? 255 : n - 1;
  return output256 ? c : reduceColour(c, 8);
}

int reduceColour(int c, int available) {
  if (c < available) return c;
  if (c < 16) return c - 8;  // bright to normal
  if (c < 232) {
    const int i = c - 16;
    const int r = i / 36, g = (i / 6) % 6, b = i % 6;
    // Cube levels 0, 95, 135, 175, 215, 255: from 135 up nearer the basic colours.
    int out = (r >= 2 ? 1 : 0) | (g >= 2 ? 2 : 0) | (b >= 2 ? 4 : 0);
    // Entry 208 has levels 5, 2, 0: red and green make 3, and the full red lifts it to 11 when 16
    // are available.
    if (available >= 16 && out != 0 && (r == 5 || g == 5 || b == 5)) out += 8;
    return out;
  }
  const int level = c - 232;  // grey ramp, 0..23, dark to light
  if (available >= 16) return level < 6 ? 0 : level < 12 ? 8 : level < 18 ? 7 : 15;
  return level < 12 ? 0 : 7;
}

int brightness(int c, bool foreground) {
  static constexpr int basic[16] = {0,   90,  110, 160, 60,  100, 140, 200,
                                    120, 170, 190, 240, 150, 180, 220, 255};
  if (c < 0) return foreground ? 200 : 0;
  if (c < 16) return basic[c];
  if (c < 232) {
    const int i = c - 16;
    // Weights 3, 6 and 1 bring full white to 50, scaled to 255.
    return ((i / 36) * 3 + ((i / 6) % 6) * 6 + (i % 6)) * 51 / 10;
  }
  return 8 + (c - 232) * 10;
}

bool reverseWithoutColour(Attribute fg, Attribute bg, bool output256) {
  const bool flagged = ((fg | bg) & attrReverse) != 0;
  const bool lighterBackground = brightness(paletteEntry(bg, output256), false) >
                                 brightness(paletteEntry(fg, output256), true);
  // A set flag and a lighter background cancel out.
  return flagged != lighterBackground;
}

bool noColourAsked(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace term
