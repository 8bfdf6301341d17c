/*
 * Checks the widget helpers by their visible results: drawing tests paint into an in-memory grid
 * and compare its cells or rows, alignment and layout tests compare strings, and key tests pass
 * hand-built events. Most tests are tables run through one loop, with the input attached to a
 * failure. The layout cut has a second check: a slow walk over code points gives the expected cut
 * for random text, and the real function must agree at each cut position.
 */
#include "widgets/util.h"

#include <gtest/gtest.h>

#include <random>

#include "base/utf8.h"
#include "term/cell_width.h"
#include "term/memory_terminal.h"

namespace {

using term::Cell;
using term::MemoryTerminal;
using widgets::Point;

// Cells that differ from a blank default grid.
int changedCells(const MemoryTerminal& t) {
  int n = 0;
  // The comparison yields 0 or 1, so n counts cells. A difference in colour alone counts too,
  // since whole cells are compared.
  for (int y = 0; y < t.size().height; ++y)
    for (int x = 0; x < t.size().width; ++x) n += t.cell(x, y) != Cell{};
  return n;
}

TEST(DrawStringAtPoint, OneCellPerCodePointAndClipped) {
  struct Case {
    const char* text;
    int x, y;
    // Where the text would end without clipping, not the last column drawn: twelve digits from
    // column 5 end at 17 on a grid ten wide. From x = -2, "abc" ends at 1 with just 'c' showing.
    Point end;
    const char* row;  // row y afterwards
  };
  // The literal "ab\xFF" "c" is split because a hex escape takes in every hex digit after it, and
  // 'c' is one. The stray byte is drawn as U+FFFD in one cell, so the end is 4.
  const Case cases[] = {
      {"h\xC3\xA9llo", 3, 1, {8, 1}, "   héllo  "},
      {"abc", -2, 0, {1, 0}, "c         "},
      {"ab\xFF" "c", 0, 0, {4, 0}, "ab\xEF\xBF\xBD" "c      "},
      {"", 4, 1, {4, 1}, "          "},
      {"0123456789AB", 5, 0, {17, 0}, "     01234"},
      {"xyz", 0, 5, {3, 5}, ""},  // below the grid: nothing drawn
      // Two-cell characters take two cells; one that would end past the grid leaves a space.
      {"中文a", 1, 1, {6, 1}, " 中文a    "},
      {"a\xE4\xB8", 0, 0, {3, 0}, "a\xEF\xBF\xBD\xEF\xBF\xBD       "},  // a cut-off one stays invalid bytes
      {"12345678中", 1, 0, {11, 0}, " 12345678 "},
      {"e\xCC\x81", 0, 0, {2, 0}, "e\xCC\x81        "},  // a combining mark takes its own cell
  };
  for (const Case& c : cases) {
    // A fresh grid for each case, so that nothing drawn by the one before can satisfy the row
    // check.
    MemoryTerminal t(10, 3);
    EXPECT_EQ(widgets::DrawStringAtPoint(t, c.text, c.x, c.y, 4, 5), c.end) << c.text;
    EXPECT_EQ(t.row(c.y), c.row) << c.text;
  }
}

TEST(DrawStringAtPoint, UsesTheGivenColours) {
  MemoryTerminal t(5, 1);
  widgets::DrawStringAtPoint(t, "ab", 1, 0, 8, 3);
  EXPECT_EQ(t.cell(1, 0), (Cell{U'a', 8, 3}));
  EXPECT_EQ(t.cell(2, 0), (Cell{U'b', 8, 3}));
  // The cell after the text keeps its default colours as well as its blank.
  EXPECT_EQ(t.cell(3, 0), Cell{});
}

TEST(FillWithChar, InclusiveCornersAndEmptyWhenReversed) {
  MemoryTerminal t(10, 10);
  // Reversed in x only here and in y only in the next call: either one alone must make the area
  // empty.
  widgets::FillWithChar(t, U'#', 5, 5, 4, 9, 1, 1);
  widgets::FillWithChar(t, U'#', 5, 5, 9, 4, 1, 1);
  EXPECT_EQ(changedCells(t), 0);
  widgets::FillWithChar(t, U'#', 1, 2, 1, 2, 1, 1);
  EXPECT_EQ(changedCells(t), 1);
  EXPECT_EQ(t.cell(1, 2).ch, U'#');
  // Columns and rows 8 to 12 meet the 10 by 10 grid in 8 and 9, which gives the four new cells
  // counted below.
  widgets::FillWithChar(t, U'═', 8, 8, 12, 12, 1, 1);  // partly off the grid
  EXPECT_EQ(changedCells(t), 1 + 4);
  EXPECT_EQ(t.text(8, 9, 2), "══");
  // The span is 4,000,000,001 columns, more than a 32-bit int holds, so a width computed in int
  // before clipping would overflow.
  widgets::FillWithChar(t, U'+', -2000000000, -5, 2000000000, 0, 1, 1);  // whole row 0, at once
  EXPECT_EQ(t.row(0), std::string(10, '+'));
}

TEST(DrawBorder, FrameOnTheOutlineOnly) {
  MemoryTerminal small(3, 3);
  // Corners are inclusive, so 0,0 to 1,1 is two by two: all corners, with no edge or interior
  // between them.
  widgets::DrawBorder(small, 0, 0, 1, 1, 1, 1);
  EXPECT_EQ(small.rows(), (std::vector<std::string>{"++ ", "++ ", "   "}));

  MemoryTerminal t(6, 4);
  // Set before the border is drawn, so that a border that also filled its inside would erase it.
  t.setCell(2, 1, U'i', 0, 0);  // the interior is not touched
  widgets::DrawBorder(t, 0, 0, 4, 2, 1, 1);
  EXPECT_EQ(t.rows(), (std::vector<std::string>{"+---+ ", "| i | ", "+---+ ", "      "}));
}

TEST(AlignText, PadsByBytesAndNeverCuts) {
  struct Case {
    std::string text;
    int width;
    widgets::TextAlignment align;
    char32_t fill;
    std::string expected;
  };
  // Centring puts half of the missing width, rounded down, on both sides: (10 - 3) / 2 = 3, so
  // "abc" comes out nine wide, not ten, and "abcd" in 5 gets no padding. The padding counts fill
  // characters, not their bytes: two arrows bring "a" to 3.
  const Case cases[] = {
      {"abc", 10, widgets::TextAlignment::center, U' ', "   abc   "},
      {"abcd", 5, widgets::TextAlignment::center, U' ', "abcd"},
      {"abc", 6, widgets::TextAlignment::right, U' ', "   abc"},
      {"abcdef", 4, widgets::TextAlignment::left, U' ', "abcdef"},
      {"abcdef", 4, widgets::TextAlignment::right, U' ', "abcdef"},
      {"abcdef", 4, widgets::TextAlignment::center, U' ', "abcdef"},
      {"ab", 5, widgets::TextAlignment::left, U'*', "ab***"},
      {"ab", 5, static_cast<widgets::TextAlignment>(7), U'*', "ab***"},  // unknown alignment: left
      {"é", 3, widgets::TextAlignment::right, U' ', " é"},  // é is two bytes
      {"a", 3, widgets::TextAlignment::left, U'→', "a→→"},
      {"中", 6, widgets::TextAlignment::center, U' ', "  中  "},  // two cells count two
      {"😀é", 6, widgets::TextAlignment::right, U' ', "  😀é"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(widgets::AlignTextWithFill(c.text, c.width, c.align, c.fill), c.expected)
        << c.text << " " << c.width << " " << static_cast<int>(c.align);
  EXPECT_EQ(widgets::AlignText("ab", 4, widgets::TextAlignment::left), "ab  ");
}

TEST(KeyClasses, PrintableIsEveryCodePointButControlsAndSurrogates) {
  // The space is not printable here although U+00A0 is. The cases sit on both sides of the limits:
  // 0x9F and 0xA0, both ends of the surrogates, and the last code point with the value after it.
  const struct {
    char32_t ch;
    bool printable;
  } cases[] = {{U'a', true},    {U'~', true},     {U'\\', true},   {U'é', true},     {U'→', true},
               {0x10FFFF, true}, {0x20, false},   {0x1F, false},    {0x7F, false},    {0x80, false},
               {0x9F, false},   {0xA0, true},     {0xD800, false},  {0xDFFF, false},  {0x110000, false}};
  for (const auto& c : cases)
    EXPECT_EQ(widgets::KeyIsPrintable(term::charEvent(c.ch)), c.printable) << uint32_t(c.ch);
  EXPECT_FALSE(widgets::KeyIsPrintable(term::keyEvent(term::keyArrowUp)));
}

TEST(LayoutLength, BytesWithTwoCellCharactersCountedAsTwo) {
  // Bytes and cells are mixed on purpose: "é" is one cell but counts 2 for its bytes, while "中"
  // has three bytes and counts 2 for its cells. So "a中😀b" is 1 + 2 + 2 + 1 = 6.
  struct Case {
    std::string text;
    size_t length;
  } cases[] = {{"", 0}, {"abc", 3}, {"é", 2}, {"\xFF\xFE", 2}, {"中", 2}, {"a中😀b", 6}, {"\xE4\xB8", 2}};
  for (const Case& c : cases) EXPECT_EQ(widgets::layoutLength(c.text), c.length) << c.text;
}

TEST(LayoutCut, KeepsWholeTwoCellCharactersAndCutsOthersAtTheByte) {
  struct Case {
    std::string text;
    size_t n;
    std::string head;  // what layoutHead draws
    // The length reached is n, or the whole text's length when that is shorter: "abc" cut at 9
    // gives 3.
    size_t length;
    std::string tail;
  } cases[] = {
      {"abcdef", 4, "abcd", 4, "cdef"},
      {"abc", 9, "abc", 3, "abc"},
      {"abc", 0, "", 0, ""},
      {"aé", 1, "a", 1, "\xA9"},           // cut inside é: at the byte, as before
      {"aé", 2, "a\xC3", 2, "é"},
      {"a中b", 2, "a ", 2, " b"},           // cut inside 中: a space for its first cell
      {"a中b", 3, "a中", 3, "中b"},
      {"中中", 1, " ", 1, " "},
      {"中中中", 5, "中中 ", 5, " 中中"},
      {"x😀y", 2, "x ", 2, " y"},
  };
  for (const Case& c : cases) {
    // Names the case for all three checks below, which carry no message of their own.
    SCOPED_TRACE(c.text + " " + std::to_string(c.n));
    EXPECT_EQ(widgets::layoutHead(c.text, c.n), c.head);
    EXPECT_EQ(widgets::layoutCut(c.text, c.n).length, c.length);
    EXPECT_EQ(widgets::layoutTail(c.text, c.n), c.tail);
  }
}

// The layout rules walked one code point at a time, as they read: the reference for the
// fast paths, which skip what cannot be a two-cell character.
widgets::LayoutCut referenceCut(std::string_view s, size_t n) {
  widgets::LayoutCut cut;
  while (cut.bytes < s.size() && cut.length < n) {
    size_t next = cut.bytes;
    // Decoding moves next past the character, so the difference from cut.bytes is its size in
    // bytes.
    const bool wide = term::cellWidth(base::decodeUtf8(s, next)) == 2;
    const size_t bytes = next - cut.bytes, length = wide ? 2 : bytes;
    if (cut.length + length <= n) {
      cut.bytes += bytes;
      cut.length += length;
    } else if (wide) {
      // The space adds to the length but takes no bytes, so the wide character stays unread. For
      // "a中b" at 2 the result is 1 byte, length 2 and a space; the length now equals n, which ends
      // the loop.
      cut.space = true;
      ++cut.length;
    } else {  // a character cut at the byte
      // For "aé" at 2, "é" would reach 3, so one of its two bytes is taken and the cut falls
      // inside it.
      const size_t part = n - cut.length;
      cut.bytes += part;
      cut.length += part;
    }
  }
  return cut;
}

TEST(LayoutCut, AgreesWithACodePointWalkOnMixedAndInvalidText) {
  // Pieces that meet the fast paths' edges: leads of 0xE0 and above with and without
  // continuations, wide characters of three and four bytes, cut sequences, ASCII runs.
  const std::string pieces[] = {"a", "bcdefghij", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xE4\xB8", "\xE0\xA4\x85",
                                "\xE1", "\xEF\xBC\xA1", "\xC3\xA9", "\x80", "\xFF", "\xF0\x9F", "\xED\xA0\x80"};
  // The fixed seed repeats the same texts on each run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const int count = static_cast<int>(rng() % 24);
    for (int i = 0; i < count; ++i) {
      // About a quarter of the additions are single arbitrary bytes, which can break or complete
      // the piece beside them.
      if (rng() % 4 == 0) s += static_cast<char>(rng() % 256);
      else s += pieces[rng() % std::size(pieces)];
    }
    size_t length = 0;
    for (size_t pos = 0; pos < s.size();) {
      size_t next = pos;
      length += term::cellWidth(base::decodeUtf8(s, next)) == 2 ? 2 : next - pos;
      pos = next;
    }
    ASSERT_EQ(widgets::layoutLength(s), length) << round;
    // Takes each cut from nothing to one past the end, so cuts inside wide characters and beyond
    // the text are both met.
    for (size_t n = 0; n <= length + 1; ++n) {
      const widgets::LayoutCut got = widgets::layoutCut(s, n), want = referenceCut(s, n);
      ASSERT_EQ(got.bytes, want.bytes) << round << " " << n;
      ASSERT_EQ(got.length, want.length) << round << " " << n;
      ASSERT_EQ(got.space, want.space) << round << " " << n;
    }
  }
}

TEST(KeyClasses, LookOnlyAtTheCharacter) {
  struct Case {
    term::Event event;
    bool alpha, numeric, symbol;
  };
  // The last case pairs the Enter key code with the character 'x' and still expects a letter: the
  // key code has no say. The backslash is expected to be no symbol.
  const Case cases[] = {
      {term::charEvent(U'a'), true, false, false},
      {term::charEvent(U'Z'), true, false, false},
      {term::charEvent(U'7'), false, true, false},
      {term::charEvent(U'!'), false, false, true},
      {term::charEvent(U'~'), false, false, true},
      {term::charEvent(U'`'), false, false, true},
      {term::charEvent(U'\''), false, false, true},
      {term::charEvent(U'\\'), false, false, false},
      {term::charEvent(U'é'), false, false, false},
      {term::keyEvent(term::keySpace), false, false, false},
      {term::keyEvent(term::keyArrowUp), false, false, false},
      {term::keyEvent(term::keyEnter), false, false, false},
      {term::Event{term::EventType::key, 0, term::keyEnter, U'x', 0, 0, {}}, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widgets::KeyIsAlpha(c.event), c.alpha) << c.event.ch;
    EXPECT_EQ(widgets::KeyIsNumeric(c.event), c.numeric) << c.event.ch;
    EXPECT_EQ(widgets::KeyIsAlphaNumeric(c.event), c.alpha || c.numeric) << c.event.ch;
    EXPECT_EQ(widgets::KeyIsSymbol(c.event), c.symbol) << c.event.ch;
  }
  int symbols = 0;
  for (char32_t ch = 0x20; ch < 0x7F; ++ch) symbols += widgets::KeyIsSymbol(term::charEvent(ch));
  // From '!' to '~' there are 94 characters; less 52 letters and 10 digits that is 32, and without
  // the backslash 31. The space, also in the loop, is not among them.
  EXPECT_EQ(symbols, 31);
}

}  // namespace
