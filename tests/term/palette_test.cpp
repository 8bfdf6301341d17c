#include "term/palette.h"

#include <gtest/gtest.h>

namespace {

TEST(Palette, AttributesSelectEntryMinusOneOrTheDefault) {
  struct Case {
    term::Attribute attr;
    bool output256;
    int entry;
  };
  const Case cases[] = {
      {0, true, -1},   {1, true, 0},   {8, true, 7},
      {256, true, 255}, {0x1FF, true, 255},
      {3 | term::attrBold | term::attrReverse, true, 2},  // flags are not colours
      {3, false, 2},   {9, false, 0},  // before the 256-colour mode: eight colours only
      {0, false, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(term::paletteEntry(c.attr, c.output256), c.entry) << c.attr << " " << c.output256;
}

TEST(Palette, FewerColoursGetTheNearestBasicOne) {
  struct Case {
    int entry, available, expected;
  };
  const Case cases[] = {
      {2, 8, 2},     {200, 256, 200}, {9, 8, 1},    {9, 16, 9},    // in range, bright to normal
      {196, 8, 1},   {196, 16, 9},    {46, 8, 2},   {21, 8, 4},    // cube: pure red, green, blue
      {16, 16, 0},   {231, 8, 7},     {231, 16, 15}, {94, 8, 1},   // cube corners, a dark orange
      {232, 8, 0},   {255, 8, 7},     {244, 16, 7}, {238, 16, 8},  // grey ramp
  };
  for (const Case& c : cases)
    EXPECT_EQ(term::reduceColour(c.entry, c.available), c.expected)
        << c.entry << " of " << c.available;
}

TEST(Palette, BrightnessOrdersTheProgramsColours) {
  // White text on black and black on green must keep their contrast without colours.
  EXPECT_GT(term::brightness(7, true), term::brightness(0, false));
  EXPECT_GT(term::brightness(2, false), term::brightness(0, true));
  EXPECT_GT(term::brightness(-1, true), term::brightness(-1, false));
  EXPECT_EQ(term::brightness(231, true), 255);
  EXPECT_EQ(term::brightness(16, true), 0);
}

// Drawn without colours, the program's looks keep apart: text (white on black) and the
// terminal's defaults stay plain; the cursor row and titles (black on green) and an input
// field's cursor (black on white) show in reverse video; the reverse flag turns it round.
TEST(Palette, WithoutColourContrastIsReverseVideo) {
  struct Case {
    term::Attribute fg, bg;
    bool reversed;
  };
  const Case cases[] = {
      {8, 1, false},
      {0, 0, false},
      {1, 3, true},
      {1, 8, true},
      {8 | term::attrReverse, 1, true},
      {1, 3 | term::attrReverse, false},
      {0 | term::attrReverse, 0, true},
  };
  for (const Case& c : cases)
    for (bool output256 : {false, true})
      EXPECT_EQ(term::reverseWithoutColour(c.fg, c.bg, output256), c.reversed)
          << c.fg << " on " << c.bg << " " << output256;
}

TEST(Palette, NoColourIsAskedByAnyNonEmptyValue) {
  EXPECT_FALSE(term::noColourAsked(nullptr));
  EXPECT_FALSE(term::noColourAsked(""));
  for (const char* v : {"1", "0", "false", "yes", " "}) EXPECT_TRUE(term::noColourAsked(v)) << v;
}

}  // namespace
