// The viewer's layout on the in-memory terminal: a table of small values drawn as text
// (line breaks, tabs, control and invalid bytes, wide characters, long lines), as hex and as
// JSON, with the header, the path and the last row around them.
#include <string>
#include <vector>

#include "tests/viewer/fixture.h"
#include "widgets/hex_dump.h"

namespace viewer_test {
namespace {

using viewer::ViewMode;

// Both lists may be shorter than the screen: rows not listed are not checked, and a row without a
// mask has only its text compared.
struct TextCase {
  const char* what;
  std::string value;
  std::vector<std::string> rows;   // the text rows, without trailing blanks
  std::vector<std::string> masks;  // per row, 'e' where a cell is drawn in the escape colour
};

// At 20 columns, five text rows.
const TextCase kTextCases[] = {
    {"line breaks", "one\ntwo\n\nfour", {"one", "two", "", "four", ""}, {}},
    {"a last line break adds no row", "a\n", {"a", ""}, {}},
    {"tabs run to the next multiple of eight", "a\tb\tc", {"a       b       c"}, {}},
    {"a tab at the edge ends the row", "0123456789abcdefgh\tZ", {"0123456789abcdefgh", "Z"}, {}},
    {"control bytes",
     "a\x01"
     "b\x7f\rc\x1b",
     {"a^Ab^?^Mc^["},
     {" ee eeee ee"}},
    {"invalid bytes", "x\xffy\xc3(", {"x\\xffy\\xc3("}, {" eeee eeee "}},
    {"a replacement character is itself, a C1 control an escape",
     "\xef\xbf\xbd\xc2\x85!",
     {"\xef\xbf\xbd\\u0085!"},
     {" eeeeee "}},
    {"escapes do not look like their text", "^A\\xff", {"^A\\xff"}, {"      "}},
    {"wide characters take two cells",
     "日本語のテキストを表示",
     {"日本語のテキストを表", "示"},
     {}},
    {"a wide character that would pass the edge wraps",
     "a日本語のテキストを表示",
     {"a日本語のテキストを", "表示"},
     {}},
    {"a long line wraps at the width",
     std::string(45, 'x'),
     {std::string(20, 'x'), std::string(20, 'x'), std::string(5, 'x')},
     {}},
    {"a line of exactly the width is one row",
     std::string(20, 'y') + "\nz",
     {std::string(20, 'y'), "z"},
     {}},
};

// Carries no state of its own; each entry of kTextCases becomes a separate test.
class TextLayout : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextLayout, RowsAndEscapeColours) {
  const TextCase& c = GetParam();
  // Of the eight rows, the header and the path take 0 and 1 and the last row takes 7, which leaves
  // 2 to 6 for text.
  Viewer v(c.value, 20, 8);
  for (size_t i = 0; i < c.rows.size(); ++i) {
    const int y = 2 + static_cast<int>(i);
    EXPECT_EQ(v.trimmed(y), c.rows[i]) << "row " << i;
    if (i >= c.masks.size()) continue;
    // The mask is checked both ways: an 'e' needs the escape colour and a blank needs any other.
    // That is how a typed "^A" is told from the control byte 0x01, which looks the same.
    for (size_t x = 0; x < c.masks[i].size(); ++x)
      EXPECT_EQ(v.term().cell(static_cast<int>(x), y).fg == viewer::escapeFg, c.masks[i][x] == 'e')
          << "row " << i << " cell " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, TextLayout, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           // Test names may hold no blanks or punctuation, so only letters and
                           // digits of the label are kept: "line breaks" becomes linebreaks.
                           // Labels must still differ after that, as names have to be unique.
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST(ViewerScreen, HeaderPathAndLastRowFrameTheValue) {
  Viewer v("one\ntwo\n\nfour", 40, 8);
  v.settle();
  // The title's 15 characters leave 25 of the 40 cells free, 13 of them on the left, so its first
  // letter is in cell 13.
  EXPECT_EQ(v.trimmed(0), "             dunskip: x.vorp");
  EXPECT_EQ(v.term().cell(13, 0),
            (term::Cell{U'd', defaultStyle().titleFg, defaultStyle().titleBg}));
  EXPECT_EQ(v.trimmed(1), "b → k");
  EXPECT_EQ(v.term().row(7), "q back  / find  v hex  line 1 of 4  100%");
  // Down to 20 x 5: two text rows; the position keeps its place, the hint gives way.
  Viewer small("one\ntwo\n\nfour", 20, 5);
  small.settle();
  EXPECT_EQ(small.trimmed(2), "one");
  EXPECT_EQ(small.trimmed(3), "two");
  // The percentage goes by bytes down to the last row shown: "one" and "two" with their line
  // breaks are 8 of 13 bytes, 61%.
  EXPECT_EQ(small.term().row(4), "q b line 1 of 4  61%");
  small.key(term::keyPgdn);
  EXPECT_EQ(small.trimmed(2), "");
  EXPECT_EQ(small.trimmed(3), "four");
  EXPECT_EQ(small.term().row(4), "q  line 3 of 4  100%");
}

TEST(ViewerScreen, AnEmptyValueSaysSo) {
  Viewer v("", 40, 6);
  // With no bytes there are no lines to count, so no work is pending even before settle().
  EXPECT_FALSE(v.screen().hasPendingWork());
  EXPECT_EQ(v.trimmed(2), "");
  EXPECT_EQ(v.term().row(5).substr(29), "empty value");
  // Moving, switching to hex and back must all leave the top at 0 when there is nothing to move
  // over.
  for (char32_t c : {U'j', U'G', U'v', U'k', U'g'}) v.ch(c);
  EXPECT_EQ(v.screen().top(), 0u);
}

// A row of six bytes takes 8 cells for the offset, 2 blanks, 17 for the hex pairs, 2 blanks and 8
// for the text between bars: 37, and a seventh byte would need 41. Sixteen bytes need 78 cells, so
// a width of 77 falls back to eight.
TEST(ViewerScreen, HexRowsHoldAsManyBytesAsFit) {
  const struct {
    int width;
    size_t perRow;
  } widths[] = {{20, 1}, {21, 2}, {40, 6}, {77, 8}, {78, 16}, {80, 16}, {200, 40}};
  for (const auto& w : widths) {
    EXPECT_EQ(widgets::hexBytesPerRow(w.width), w.perRow) << w.width;
    EXPECT_LE(widgets::hexRowWidth(w.perRow), static_cast<size_t>(w.width));
  }
  Viewer v("hello world\n", 80, 6);
  v.ch(U'v');
  EXPECT_EQ(v.screen().mode(), ViewMode::hex);
  // The detail pane's hexdump -C row at 80 columns.
  EXPECT_EQ(v.trimmed(2),
            "00000000  68 65 6c 6c 6f 20 77 6f  72 6c 64 0a              |hello world.|");
  EXPECT_EQ(v.term().row(5).substr(57), "offset 0x0 of 0xc  100%");
  Viewer narrow("hello world\n", 40, 6);
  narrow.ch(U'v');
  // The twelve bytes fill two rows of six, and the second row's offset is that of its first byte.
  EXPECT_EQ(narrow.trimmed(2), "00000000  68 65 6c 6c 6f 20  |hello |");
  EXPECT_EQ(narrow.trimmed(3), "00000006  77 6f 72 6c 64 0a  |world.|");
  narrow.ch(U'v');
  EXPECT_EQ(narrow.screen().mode(), ViewMode::text);
  EXPECT_EQ(narrow.trimmed(2), "hello world");
}

TEST(ViewerScreen, JsonIsLaidOutAndAValueThatIsNotSaysSo) {
  Viewer v(R"({"b":[1,2,{}],"a":"x\ty","c":{"d":null}})", 40, 16);
  // The key only starts the layout; the mode is checked after settle() has run it to its end.
  v.ch(U'J');
  v.settle();  // the layout runs as pending work
  EXPECT_EQ(v.screen().mode(), ViewMode::json);
  const std::vector<std::string> rows = {
      "{",          "  \"b\": [",      "    1,", "    2,", "    {}", "  ],", "  \"a\": \"x\\ty\",",
      "  \"c\": {", "    \"d\": null", "  }",    "}"};
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(v.trimmed(2 + static_cast<int>(i)), rows[i]) << i;
  v.settle();
  EXPECT_EQ(v.term().row(15).substr(22), "line 1 of 11  100%");
  v.ch(U'J');
  EXPECT_EQ(v.screen().mode(), ViewMode::text);

  // The comma is byte 6, so a key is expected at byte 7, where the closing brace stands. The
  // failed layout leaves the text view in place.
  Viewer bad(R"({"a":1,})", 80, 6);
  bad.ch(U'J');
  bad.settle();
  EXPECT_EQ(bad.screen().mode(), ViewMode::text);
  EXPECT_EQ(bad.screen().message(), "Not JSON: a key that is not a string at byte 7");
  EXPECT_EQ(bad.term().row(5).substr(0, 46), "Not JSON: a key that is not a string at byte 7");
  EXPECT_EQ(bad.trimmed(2), R"({"a":1,})");
  bad.ch(U'j');  // the message lasts until the next key
  EXPECT_EQ(bad.screen().message(), "");
  // No settle() follows this time: the failure is remembered, so the message is there without a
  // second layout.
  bad.ch(U'J');  // known now: said at once
  EXPECT_EQ(bad.screen().message(), "Not JSON: a key that is not a string at byte 7");
}

TEST(ViewerScreen, EscStopsTheJsonLayoutOfALongValue) {
  std::string value = "[";
  while (value.size() < (8 << 20)) value += "[1,\"two\",{\"k\":null}],";
  // The loop leaves a comma at the end; the 0 gives it an element to precede, as JSON allows no
  // comma before the bracket.
  value += "0]";
  Viewer v(value, 80, 6);
  v.ch(U'J');
  // press() redraws but runs no pending work, so the layout is still under way here and stays so
  // until Esc or settle().
  ASSERT_TRUE(v.screen().layingOutJson());
  EXPECT_EQ(v.screen().message(), "Reading JSON... (Esc stops)");
  // During the layout q does not leave the viewer, as it otherwise would, and Esc stops the layout
  // instead of leaving.
  EXPECT_EQ(v.ch(U'q'), ScreenIndex::opened);  // the layout's key
  v.key(term::keyEsc);
  EXPECT_FALSE(v.screen().layingOutJson());
  EXPECT_EQ(v.screen().mode(), ViewMode::text);
  EXPECT_EQ(v.screen().message(), "JSON view stopped");
  v.ch(U'J');  // from the start again, to its end
  v.settle();
  EXPECT_EQ(v.screen().mode(), ViewMode::json);
  EXPECT_EQ(v.trimmed(2), "[");
  EXPECT_EQ(v.trimmed(3), "  [");
  EXPECT_EQ(v.trimmed(4), "    1,");
}

TEST(ViewerScreen, LeavingKeysReturnToTheBrowserAndOthersStay) {
  for (const term::Event& e : {term::charEvent(U'q'), term::charEvent(U'h'),
                               term::keyEvent(term::keyEsc), term::keyEvent(term::keyArrowLeft)}) {
    // A new viewer for each key, since the one before has already been left.
    Viewer v("x", 20, 5);
    EXPECT_EQ(v.press(e), ScreenIndex::browser);
  }
  // One viewer takes all of these keys in turn, so each is also tried in the state the earlier
  // ones left.
  Viewer v("x", 20, 5);
  for (const term::Event& e :
       {term::charEvent(U'j'), term::charEvent(U'x'), term::keyEvent(term::keyEnter),
        term::keyEvent(term::keyCtrlZ), term::pasteEvent("p")})
    EXPECT_EQ(v.press(e), ScreenIndex::opened);
}

TEST(ViewerScreen, YCopiesTheValueLikeTheBrowser) {
  Viewer v("a\nvalue", 40, 6);
  v.ch(U'y');
  ASSERT_EQ(v.term().clipboard().size(), 1u);
  // The copy is the value's own bytes, with the line break as one of them: 1 + 1 + 5 makes the 7
  // in the message.
  EXPECT_EQ(v.term().clipboard()[0], "a\nvalue");
  EXPECT_EQ(v.screen().message(), "Copied 7 bytes");
  Viewer big(std::string(200000, 'z'), 40, 6);
  big.ch(U'y');
  // Over the limit nothing is sent at all, not even a shortened text, and the message gives both
  // sizes.
  EXPECT_TRUE(big.term().clipboard().empty());
  EXPECT_EQ(big.screen().message(),
            "Not copied: 200000 bytes is more than terminals take (100000)");
}

}  // namespace
}  // namespace viewer_test
