#include "term/cell_width.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

namespace {

TEST(CellWidth, TwoCellsForWideCharactersOneForEveryOther) {
  struct Case {
    char32_t cp;
    int width;
  } cases[] = {
      {U'a', 1},     {U'\n', 1},    {0x00E9, 1} /* é */,  {0x0301, 1} /* combining acute */,
      {0x200D, 1} /* zero-width joiner */, {0xFFFD, 1}, {0x10FF, 1}, {0x1100, 2} /* first Hangul Jamo */,
      {0x115F, 2},   {0x1160, 1},   {0x4E2D, 2} /* 中 */, {0x3000, 2} /* ideographic space */,
      {0xFF21, 2} /* fullwidth A */, {0xFF61, 1} /* halfwidth ideographic full stop */,
      {0x1F600, 2} /* 😀 */, {0x20000, 2}, {0x2192, 1} /* → */, {0x10FFFF, 1}, {0x110000, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(term::cellWidth(c.cp), c.width) << std::hex << uint32_t(c.cp);
}

// The table was taken from the C library; where its tables are the same, every code point
// of width 2 there is one here, and no other.
TEST(CellWidth, AgreesWithTheCLibrarysWideCharacters) {
  const char* before = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = before ? before : "C";
  if (!std::setlocale(LC_CTYPE, "C.UTF-8") || wcwidth(0x4E2D) != 2) GTEST_SKIP() << "no C.UTF-8 locale";
  int differences = 0;
  for (char32_t cp = 1; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if ((wcwidth(static_cast<wchar_t>(cp)) == 2) != (term::cellWidth(cp) == 2) && ++differences < 5)
      ADD_FAILURE() << std::hex << uint32_t(cp);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  EXPECT_EQ(differences, 0);
}

}  // namespace
