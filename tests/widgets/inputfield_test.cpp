#include "widgets/inputfield.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "term/memory_terminal.h"

namespace {

using namespace term;
using widgets::InputField;

void feed(InputField& f, std::initializer_list<Event> events) {
  for (const Event& e : events) f.HandleEvent(e);
}

void type(InputField& f, std::u32string_view text) {
  for (char32_t ch : text) f.HandleEvent(ch == U' ' ? keyEvent(keySpace) : charEvent(ch));
}

TEST(InputField, CreateSetsInvertedCursorColours) {
  auto f = widgets::CreateInputField(1, 2, 10, 2, 8, 1);
  EXPECT_EQ(f->x, 1);
  EXPECT_EQ(f->y, 2);
  EXPECT_EQ(f->width, 10);
  EXPECT_EQ(f->height, 2);
  EXPECT_EQ(f->cursorFg, 1);
  EXPECT_EQ(f->cursorBg, 8);
  EXPECT_EQ(f->cursor, 0);
  EXPECT_EQ(f->GetValue(), "");
  EXPECT_FALSE(f->bordered || f->wrap || f->multiline || f->tabSkip);
}

TEST(InputField, EditingKeysWorkOnBytesAroundTheCursor) {
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  type(*f, U"abc");
  EXPECT_EQ(f->GetValue(), "abc");
  EXPECT_EQ(f->cursor, 0);
  feed(*f, {keyEvent(keyArrowLeft), keyEvent(keyArrowLeft), charEvent(U'x')});
  EXPECT_EQ(f->GetValue(), "axbc");
  EXPECT_EQ(f->cursor, -2);
  feed(*f, {keyEvent(keyBackspace2)});
  EXPECT_EQ(f->GetValue(), "abc");
  EXPECT_EQ(f->cursor, -2);  // before b
  feed(*f, {keyEvent(keyCtrlU)});
  EXPECT_EQ(f->GetValue(), "bc");
  EXPECT_EQ(f->cursor, -2);
  // At the start: left, Backspace (0x08) and Ctrl+U change nothing; typing inserts first.
  feed(*f, {keyEvent(keyArrowLeft), keyEvent(keyBackspace), keyEvent(keyCtrlU), charEvent(U'#')});
  EXPECT_EQ(f->GetValue(), "#bc");
  // At the end: right changes nothing.
  feed(*f, {keyEvent(keyArrowRight), keyEvent(keyArrowRight), keyEvent(keyArrowRight)});
  EXPECT_EQ(f->cursor, 0);
  feed(*f, {keyEvent(keySpace), keyEvent(keyTab), charEvent(U'9')});
  EXPECT_EQ(f->GetValue(), "#bc \t9");
}

TEST(InputField, BackspaceRemovesOneByteOfAMultiByteCharacter) {
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  f->SetValue("a\xC3\xA9");
  feed(*f, {keyEvent(keyBackspace2)});
  EXPECT_EQ(f->GetValue(), "a\xC3");
}

TEST(InputField, KeysWithoutAnAllowedCharacterChangeNothing) {
  const Event ignored[] = {charEvent(U'é'),        charEvent(U'\\'),          keyEvent(keyHome),
                           keyEvent(keyEnd),       keyEvent(keyDelete),       keyEvent(keyArrowUp),
                           keyEvent(keyArrowDown), keyEvent(keyCtrlA),        keyEvent(keyEsc),
                           keyEvent(keyEnter),     keyEvent(keyF(1)),         keyEvent(keyPgdn)};
  for (const Event& e : ignored) {
    auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
    f->SetValue("ab");
    f->cursor = -1;
    f->HandleEvent(e);
    EXPECT_EQ(f->GetValue(), "ab") << e.key << " " << e.ch;
    EXPECT_EQ(f->cursor, -1) << e.key << " " << e.ch;
  }
}

TEST(InputField, AnyTextTakesEveryPrintableCodePoint) {
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  f->anyText = true;
  feed(*f, {charEvent(U'é'), charEvent(U'\\'), charEvent(U'→'), charEvent(0x9B), charEvent(0x7F), charEvent(U'a'),
            keyEvent(keySpace), keyEvent(keyEsc), keyEvent(keyArrowUp)});
  EXPECT_EQ(f->GetValue(), "\xC3\xA9\\\xE2\x86\x92" "a ");
}

TEST(InputField, EnterInsertsALineFeedOnlyWhenMultiline) {
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  f->SetValue("ab");
  f->multiline = true;
  f->cursor = -1;
  feed(*f, {keyEvent(keyEnter)});
  EXPECT_EQ(f->GetValue(), "a\nb");
}

TEST(InputField, CursorStaysInRangeWhenTheValueShrinks) {
  auto f = widgets::CreateInputField(0, 0, 10, 1, 8, 1);
  f->SetValue("abcdef");
  f->cursor = -6;
  f->SetValue("xy");
  EXPECT_EQ(f->cursor, -2);
  // Even a value assigned past SetValue is never indexed out of range.
  f->cursor = -6;
  f->value = "q";
  feed(*f, {keyEvent(keyBackspace2), keyEvent(keyArrowLeft), charEvent(U'z')});
  EXPECT_EQ(f->GetValue(), "zq");
  f->cursor = -9;
  MemoryTerminal t(10, 1);
  f->Draw(t);
  EXPECT_EQ(t.row(0), "zq        ");
  EXPECT_EQ(t.cell(0, 0).bg, 8);  // cursor cell on the first byte
}

struct DrawCase {
  const char* name;
  std::string value;
  int cursor;
  std::string text;  // the text area after drawing
  int cursorColumn;  // within the text area
};

TEST(InputField, BorderedDrawShowsAWindowAroundTheCursor) {
  const DrawCase cases[] = {
      {"empty", "", 0, "         ", 0},
      {"short at end", "abc", 0, "abc      ", 3},
      {"long at end", "abcdefghijkl", 0, "efghijkl ", 8},
      {"long at start", "abcdefghijkl", -12, "abcdefghi", 0},
      {"long in middle", "abcdefghijkl", -6, "cdefghijk", 4},
      {"exactly fits", "abcdefgh", 0, "abcdefgh ", 8},
  };
  for (const DrawCase& c : cases) {
    MemoryTerminal t(14, 4);
    auto f = widgets::CreateInputField(1, 0, 10, 2, 8, 1);
    f->bordered = true;
    f->SetValue(c.value);
    f->cursor = c.cursor;
    f->Draw(t);
    EXPECT_EQ(t.row(0), " +---------+  ") << c.name;
    EXPECT_EQ(t.row(1), " |" + c.text + "|  ") << c.name;
    EXPECT_EQ(t.row(2), " +---------+  ") << c.name;
    for (int i = 0; i < 9; ++i) {
      const Cell cell = t.cell(2 + i, 1);
      if (i == c.cursorColumn) {
        EXPECT_EQ(cell, (Cell{cell.ch, 1, 8})) << c.name << " column " << i;
      } else if (cell.ch != U' ') {
        EXPECT_EQ(cell, (Cell{cell.ch, 8, 1})) << c.name << " column " << i;
      }
    }
  }
}

TEST(InputField, FitAgreesWithCuttingTheLongerSideByteByByte) {
  for (size_t before = 0; before <= 12; ++before)
    for (size_t after = 0; after <= 12; ++after)
      for (int maxWidth = -1; maxWidth <= 14; ++maxWidth) {
        size_t b = before, a = after;
        while (static_cast<long>(b + a) + 1 > maxWidth) {
          if (b >= a) {
            if (b == 0) break;
            --b;
          } else {
            --a;
          }
        }
        EXPECT_EQ(widgets::fitAroundCursor(before, after, maxWidth), std::pair(b, a))
            << before << " " << after << " " << maxWidth;
      }
  // A long value costs no more than a short one.
  const std::pair<size_t, size_t> longValue(36, 3);
  EXPECT_EQ(widgets::fitAroundCursor(50000000, 3, 40), longValue);
}

TEST(InputField, UnborderedDrawUsesTheWholeWidthAndShowsBytes) {
  MemoryTerminal t(6, 1);
  auto f = widgets::CreateInputField(0, 0, 4, 1, 8, 1);
  f->SetValue("h\xC3\xA9");
  f->cursor = -2;  // on the first byte of é
  f->Draw(t);
  // The cursor cell shows that single byte as a code point; the lone rest is invalid.
  EXPECT_EQ(t.text(0, 0, 3), "h\u00C3\uFFFD");
  EXPECT_EQ(t.cell(1, 0).bg, 8);
}

TEST(InputField, WrapModeBreaksTextIntoRows) {
  MemoryTerminal t(6, 4);
  auto f = widgets::CreateInputField(0, 0, 3, 3, 8, 1);
  f->wrap = true;
  f->SetValue("abcdefg");
  f->cursor = -1;
  f->Draw(t);
  EXPECT_EQ(t.rows(), (std::vector<std::string>{"abc   ", "def   ", "g     ", "      "}));
  EXPECT_EQ(t.cell(0, 2).bg, 8);
}

TEST(InputField, ATwoCellCharacterCutByTheFieldLeavesSpaces) {
  struct Case {
    std::string s;
    size_t begin, end;
    std::string shown;
  } cases[] = {
      {"a中b", 0, 5, "a中b"},
      {"a中b", 2, 5, "  b"},      // the start cut off: its two other bytes are spaces
      {"a中b", 0, 3, "a  "},      // the end cut off
      {"a中b", 2, 3, " "},        // a middle byte alone
      {"中中", 1, 5, "    "},    // both ends
      {"a\xC3\xA9" "b", 2, 4, "\xA9" "b"},  // one-cell characters keep their bytes
      {"\xA9\xA9x", 1, 3, "\xA9x"},     // stray bytes too
      {"abc", 1, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(widgets::fieldSlice(c.s, c.begin, c.end), c.shown) << c.s << " " << c.begin << " " << c.end;

  // Drawn: the cursor on 中's first byte shows that byte; the rest of 中 shows as spaces,
  // and the window cut through the 文 on the left leaves spaces too.
  MemoryTerminal t(12, 3);
  auto f = widgets::CreateInputField(0, 0, 8, 1, 8, 1);
  f->SetValue("\xE6\x96\x87xy中z");  // 文xy中z
  f->cursor = -4;
  f->Draw(t);
  EXPECT_EQ(t.text(0, 0, 8), "  xy\u00E4  z");
  // Wrapped rows of three bytes each hold one whole 中.
  f = widgets::CreateInputField(0, 1, 3, 2, 8, 1);
  f->wrap = true;
  f->SetValue("中中x");
  f->Draw(t);
  EXPECT_EQ(t.text(0, 1, 3), "中 ");
  EXPECT_EQ(t.text(0, 2, 3), "中 ");
}

TEST(InputField, APasteIsInsertedAtTheCursorInOneEdit) {
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  type(*f, U"ad");
  feed(*f, {keyEvent(keyArrowLeft), pasteEvent("b\tc\n\xc3\xa9")});
  EXPECT_EQ(f->GetValue(), "ab\tc\n\xc3\xa9" "d");
  EXPECT_EQ(f->cursor, -1);  // still before d
  // Control characters other than tab and line feed are dropped.
  f->SetValue("");
  feed(*f, {pasteEvent(std::string("x\x1b[A\x07\x7f\0y", 9))});
  EXPECT_EQ(f->GetValue(), "x[Ay");
}

}  // namespace
