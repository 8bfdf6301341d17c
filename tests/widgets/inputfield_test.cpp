/*
 * Checks the text field's editing keys, its paste handling and how it draws a value too long for
 * its width. The value is a byte string, and the cursor is a count of bytes back from its end: 0
 * is the end and minus the size is the start. Edits to the left of the cursor therefore leave that
 * number unchanged, while edits to its right move it towards 0. Drawing also counts in bytes,
 * choosing a window with fitAroundCursor and cutting it with fieldSlice, which blanks the remains
 * of a two-cell character.
 */
#include "widgets/inputfield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "term/memory_terminal.h"

namespace {

using namespace term;
using widgets::InputField;

void feed(InputField& f, std::initializer_list<Event> events) {
  for (const Event& e : events) f.HandleEvent(e);
}

// A space is sent as the key keySpace, not as a character event; other characters go as character
// events.
void type(InputField& f, std::u32string_view text) {
  for (char32_t ch : text) f.HandleEvent(ch == U' ' ? keyEvent(keySpace) : charEvent(ch));
}

TEST(InputField, CreateSetsInvertedCursorColours) {
  auto f = widgets::CreateInputField(1, 2, 10, 2, 8, 1);
  EXPECT_EQ(f->x, 1);
  EXPECT_EQ(f->y, 2);
  EXPECT_EQ(f->width, 10);
  EXPECT_EQ(f->height, 2);
  // The cursor cell swaps the field's colours: foreground 8 on background 1 becomes 1 on 8.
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
  // Two steps left put the cursor at byte 1 of 3. The x goes in before it, and since "bc" still
  // follows, the cursor stays -2.
  EXPECT_EQ(f->cursor, -2);
  feed(*f, {keyEvent(keyBackspace2)});
  EXPECT_EQ(f->GetValue(), "abc");
  EXPECT_EQ(f->cursor, -2);  // before b
  feed(*f, {keyEvent(keyCtrlU)});
  EXPECT_EQ(f->GetValue(), "bc");
  // Ctrl+U removed all before the cursor, so -2 is now the start of the two-byte value.
  EXPECT_EQ(f->cursor, -2);
  // At the start: left, Backspace (0x08) and Ctrl+U change nothing; typing inserts first.
  feed(*f, {keyEvent(keyArrowLeft), keyEvent(keyBackspace), keyEvent(keyCtrlU), charEvent(U'#')});
  EXPECT_EQ(f->GetValue(), "#bc");
  // At the end: right changes nothing.
  feed(*f, {keyEvent(keyArrowRight), keyEvent(keyArrowRight), keyEvent(keyArrowRight)});
  // The cursor was at -2 before b, so the second step right reaches 0 and the third has nowhere to
  // go.
  EXPECT_EQ(f->cursor, 0);
  feed(*f, {keyEvent(keySpace), keyEvent(keyTab), charEvent(U'9')});
  EXPECT_EQ(f->GetValue(), "#bc \t9");
}

TEST(InputField, BackspaceRemovesOneByteOfAMultiByteCharacter) {
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  f->SetValue("a\xC3\xA9");
  feed(*f, {keyEvent(keyBackspace2)});
  // Backspace takes only the last byte, 0xA9, and leaves the lead byte 0xC3 behind. Delete, in the
  // table below, takes whole characters instead.
  EXPECT_EQ(f->GetValue(), "a\xC3");
}

// é and the backslash are ignored here because anyText is off; with it on,
// AnyTextTakesEveryPrintableCodePoint expects both to be inserted. Enter is ignored because
// multiline is off.
TEST(InputField, KeysWithoutAnAllowedCharacterChangeNothing) {
  // Home, End, Delete and Ctrl+A have been editing keys since (FieldEditingKeys below).
  const Event ignored[] = {charEvent(U'é'),        charEvent(U'\\'),   keyEvent(keyArrowUp),
                           keyEvent(keyArrowDown), keyEvent(keyEsc),   keyEvent(keyEnter),
                           keyEvent(keyF(1)),      keyEvent(keyPgdn),  keyEvent(keyInsert),
                           keyEvent(keyPgup),      keyEvent(keyCtrlB), keyEvent(keyCtrlF)};
  for (const Event& e : ignored) {
    auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
    f->SetValue("ab");
    // One byte from the end leaves room on both sides, so a move or a deletion in either direction
    // would show.
    f->cursor = -1;
    f->HandleEvent(e);
    EXPECT_EQ(f->GetValue(), "ab") << e.key << " " << e.ch;
    EXPECT_EQ(f->cursor, -1) << e.key << " " << e.ch;
  }
}

// (value, cursor in bytes back from the end, key) -> (value, cursor). "é" is two bytes,
// "→" three, "\xff" a byte that starts no character.
struct EditCase {
  // Also becomes the test's name once all but letters and digits is stripped, so two rows must
  // differ in more than spaces and punctuation.
  const char* what;
  std::string value;
  int cursor;
  Key key;
  std::string after;
  int afterCursor;
};

// In "a→b" with cursor -3, the cursor is at byte 2 of 5, inside the arrow's bytes 1 to 3; Delete
// removes all three and leaves -1, before b. Ctrl+W in "ab→" with cursor -2 also starts inside the
// arrow, so it steps back to the arrow's first byte, removes "ab" and ends at -3. In "one two
// three", -6 is just after "two"; that word goes and the six bytes behind the cursor keep it at
// -6.
const EditCase kEditCases[] = {
    {"home to the start", "abc", -1, keyHome, "abc", -3},
    {"ctrl+a to the start", "aé", 0, keyCtrlA, "aé", -3},
    {"end to the end", "abc", -3, keyEnd, "abc", 0},
    {"ctrl+e to the end", "a→", -3, keyCtrlE, "a→", 0},
    {"home and end on an empty value", "", 0, keyHome, "", 0},
    {"delete the character under the cursor", "abc", -2, keyDelete, "ac", -1},
    {"delete a two-byte character whole", "aéb", -3, keyDelete, "ab", -1},
    {"delete a three-byte character whole", "→x", -4, keyDelete, "x", -1},
    {"delete from inside a character takes it whole", "a→b", -3, keyDelete, "ab", -1},
    {"delete a stray byte alone",
     "a\xff\xa9"
     "b",
     -3, keyDelete,
     "a\xa9"
     "b",
     -2},
    {"delete at the end changes nothing", "ab", 0, keyDelete, "ab", 0},
    {"ctrl+k to the end", "nb-USCAB", -5, keyCtrlK, "nb-", 0},
    {"ctrl+k from inside a character", "aéb", -2, keyCtrlK, "a", 0},
    {"ctrl+k at the end", "ab", 0, keyCtrlK, "ab", 0},
    {"ctrl+w the word before", "nb-NO is", 0, keyCtrlW, "nb-NO ", 0},
    {"ctrl+w passes spaces first", "one two  ", 0, keyCtrlW, "one ", 0},
    {"ctrl+w in the middle", "one two three", -6, keyCtrlW, "one  three", -6},
    {"ctrl+w stops at tabs and line breaks", "a\tb\nc d", -2, keyCtrlW, "a\tb\n d", -2},
    {"ctrl+w on multi-byte words", "été →→", 0, keyCtrlW, "été ", 0},
    {"ctrl+w from inside a character keeps it", "ab→", -2, keyCtrlW, "→", -3},
    {"ctrl+w at the start", "ab", -2, keyCtrlW, "ab", -2},
    {"ctrl+w of only spaces", "   ", 0, keyCtrlW, "", 0},
};

class FieldEditingKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(FieldEditingKeys, EditWholeCharacters) {
  const EditCase& c = GetParam();
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  f->SetValue(c.value);
  f->cursor = c.cursor;
  f->HandleEvent(keyEvent(c.key));
  EXPECT_EQ(f->GetValue(), c.after);
  EXPECT_EQ(f->cursor, c.afterCursor);
}

INSTANTIATE_TEST_SUITE_P(Table, FieldEditingKeys, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name and needs each to be unique: "ctrl+a to the start"
                           // becomes "ctrlatothestart".
                           std::string name;
                           // The cast matters because isalnum is undefined for a negative char.
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST(InputField, EditingKeysHaveOneHelpLineEachAndTheOldKeysStayAsTheyWere) {
  std::vector<Key> seen;
  for (const widgets::FieldKey& k : widgets::fieldKeys()) {
    EXPECT_FALSE(k.shown.empty());
    EXPECT_LE(k.shown.size(), 6u) << k.shown;  // the About screen's key field
    // A key listed twice would have two help lines.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), k.key), 0) << k.shown;
    seen.push_back(k.key);
    for (Key old : {keyBackspace, keyBackspace2, keyArrowLeft, keyArrowRight, keyCtrlU, keyTab,
                    keyEnter, keySpace, keyEsc, keyCtrlJ})
      EXPECT_NE(k.key, old) << k.shown;
  }
  // kEditCases uses seven different keys as well, so a new editing key changes this count and
  // needs rows there.
  EXPECT_EQ(seen.size(), 7u);
  // Backspace still removes one byte, the arrows still move one, after the new keys.
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  f->SetValue("aé");
  feed(*f, {keyEvent(keyHome), keyEvent(keyEnd), keyEvent(keyArrowLeft), keyEvent(keyBackspace2)});
  // Left from the end stops between the two bytes of é, so Backspace removes 0xC3 and the 0xA9
  // after the cursor stays.
  EXPECT_EQ(f->GetValue(), "a\xA9");
  EXPECT_EQ(f->cursor, -1);
}

TEST(InputField, AnyTextTakesEveryPrintableCodePoint) {
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  f->anyText = true;
  feed(*f, {charEvent(U'é'), charEvent(U'\\'), charEvent(U'→'), charEvent(0x9B), charEvent(0x7F), charEvent(U'a'),
            keyEvent(keySpace), keyEvent(keyEsc), keyEvent(keyArrowUp)});
  // The control codes 0x9B and 0x7F, Esc and the up arrow add nothing. The literal is split
  // because an a right after \x92 would be read as another hex digit.
  EXPECT_EQ(f->GetValue(), "\xC3\xA9\\\xE2\x86\x92" "a ");
}

TEST(InputField, EnterInsertsALineFeedOnlyWhenMultiline) {
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  f->SetValue("ab");
  f->multiline = true;
  f->cursor = -1;
  feed(*f, {keyEvent(keyEnter)});
  // The line feed goes in at the cursor, between a and b, not at the end.
  EXPECT_EQ(f->GetValue(), "a\nb");
}

TEST(InputField, CursorStaysInRangeWhenTheValueShrinks) {
  auto f = widgets::CreateInputField(0, 0, 10, 1, 8, 1);
  f->SetValue("abcdef");
  f->cursor = -6;
  f->SetValue("xy");
  // SetValue pulls -6 up to -2, the start of the shorter value.
  EXPECT_EQ(f->cursor, -2);
  // Even a value assigned past SetValue is never indexed out of range.
  f->cursor = -6;
  // Assigning the member directly leaves the cursor at -6 for a one-byte value. The next keys must
  // treat that as the start: Backspace and Left do nothing, and z goes in before q.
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
  // Bytes back from the end, as in the field itself.
  int cursor;
  std::string text;  // the text area after drawing
  int cursorColumn;  // within the text area
};

TEST(InputField, BorderedDrawShowsAWindowAroundTheCursor) {
  // Width 10 with borders leaves nine text columns, one of them kept for the cursor. In "long in
  // middle" the cursor is on g, with six bytes before it and five after; four fit on each side, so
  // cdef, g and hijk are shown. At the end of a long value the cursor cell is blank and eight
  // bytes precede it.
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
    // The text area starts at x + 1 = 2. Blanks outside the cursor cell are not checked for
    // colour.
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
        // The 1 is the cursor's own cell. The sum is made signed because maxWidth goes down to -1,
        // which would turn into a huge number in an unsigned comparison.
        while (static_cast<long>(b + a) + 1 > maxWidth) {
          if (b >= a) {
            // With b >= a, b at 0 means both sides are empty; without this break a maxWidth below
            // 1 would never end the loop, and b would wrap around.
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
  // A width of 40 less the cursor's cell leaves 39; the 3 bytes after it are kept and 36 remain
  // for those before it.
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
  // The cursor is at byte 6 of 7, and 6 / 3 puts it on row 2, column 0, on the g.
  EXPECT_EQ(t.cell(0, 2).bg, 8);
}

TEST(InputField, ATwoCellCharacterCutByTheFieldLeavesSpaces) {
  struct Case {
    std::string s;
    // Byte offsets, with end not included. The shown text is end - begin bytes long in every case,
    // so blanking part of a character does not shift what follows it.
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
  // The value has nine bytes and the cursor is at byte 5, 中's first. Eight fit, so one is cut from
  // the longer left side: two bytes of 文 become spaces, then come x, y, the byte 0xE4 shown as ä,
  // two spaces and z.
  f->cursor = -4;
  f->Draw(t);
  EXPECT_EQ(t.text(0, 0, 8), "  xy\u00E4  z");
  // Wrapped rows of three bytes each hold one whole 中.
  f = widgets::CreateInputField(0, 1, 3, 2, 8, 1);
  f->wrap = true;
  f->SetValue("中中x");
  f->Draw(t);
  // 中 takes three bytes of the row but only two cells, so the third column is blank.
  EXPECT_EQ(t.text(0, 1, 3), "中 ");
  EXPECT_EQ(t.text(0, 2, 3), "中 ");
}

TEST(InputField, APasteIsInsertedAtTheCursorInOneEdit) {
  auto f = widgets::CreateInputField(0, 0, 20, 1, 8, 1);
  type(*f, U"ad");
  feed(*f, {keyEvent(keyArrowLeft), pasteEvent("b\tc\n\xc3\xa9")});
  // Tab and line feed are kept although multiline is off, where the Enter key would insert
  // nothing.
  EXPECT_EQ(f->GetValue(), "ab\tc\n\xc3\xa9" "d");
  EXPECT_EQ(f->cursor, -1);  // still before d
  // Control characters other than tab and line feed are dropped.
  f->SetValue("");
  // The explicit length is needed to get past the NUL inside the literal; 9 takes in the closing
  // NUL too, and both are dropped. Losing Esc leaves "[A" as plain text instead of an arrow key.
  feed(*f, {pasteEvent(std::string("x\x1b[A\x07\x7f\0y", 9))});
  EXPECT_EQ(f->GetValue(), "x[Ay");
}

}  // namespace
