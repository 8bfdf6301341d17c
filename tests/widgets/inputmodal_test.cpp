/*
 * Checks the modal that wraps one text field: which keys it answers itself, which it passes on,
 * and where it places and draws its parts. Enter, or a line feed key, accepts and Esc cancels;
 * while a multiline field is selected, Enter goes to the field instead. Layout works out the
 * field's row from title and text, so it must be called again after either changes and before
 * Draw, which only reads that place.
 */
#include "widgets/inputmodal.h"

#include <gtest/gtest.h>

#include "term/memory_terminal.h"

namespace {

using namespace term;

TEST(InputModal, CreatePlacesABorderedFieldAgainstTheRightEdge) {
  auto m = widgets::CreateInputModal("T", 4, 3, 30, 7, 8, 1);
  EXPECT_EQ(m->title, "T");
  EXPECT_TRUE(m->bordered && m->showHelp && m->isVisible && m->inputSelected);
  EXPECT_FALSE(m->isDone || m->isAccepted);
  ASSERT_NE(m->input, nullptr);
  // The field starts two columns in and is two narrower, so both right edges meet: 6 + 28 = 4 +
  // 30.
  EXPECT_EQ(m->input->x, 6);
  // One row for the frame and two for the title and its separator: 3 + 1 + 2 = 6.
  EXPECT_EQ(m->input->y, 6);
  EXPECT_EQ(m->input->width, 28);
  EXPECT_EQ(m->input->height, 2);
  EXPECT_TRUE(m->input->bordered);
  EXPECT_EQ(m->input->fg, 8);
  EXPECT_EQ(m->input->bg, 1);
}

TEST(InputModal, EnterAcceptsEscCancelsOtherKeysEdit) {
  struct Case {
    Event key;
    bool done, accepted;
    const char* value;
  };
  const Case cases[] = {
      {keyEvent(keyEnter), true, true, "ab"},
      {keyEvent(keyCtrlJ), true, true, "ab"},  // an Enter typed ahead arrives as a line feed
      {keyEvent(keyEsc), true, false, "ab"},
      // A paste is text: its line breaks and Esc neither accept nor cancel.
      {pasteEvent("x\ny\x1bz\rq"), false, false, "abx\nyzq"},
      {charEvent(U'q'), false, false, "abq"},
      {keyEvent(keyTab), false, false, "ab\t"},
      {keyEvent(keyBackspace2), false, false, "a"},
  };
  // A new modal for each key, since an accepted or cancelled one would carry its flags into the
  // next case.
  for (const Case& c : cases) {
    auto m = widgets::CreateInputModal("T", 0, 0, 30, 7, 8, 1);
    m->SetValue("ab");
    m->HandleEvent(c.key);
    EXPECT_EQ(m->IsDone(), c.done) << c.key.key;
    EXPECT_EQ(m->isAccepted, c.accepted) << c.key.key;
    EXPECT_EQ(m->GetValue(), c.value) << c.key.key;
  }
}

TEST(InputModal, MultilineFieldTakesEnterWhileSelectedAndTabToggles) {
  auto m = widgets::CreateInputModal("T", 0, 0, 30, 7, 8, 1);
  m->input->multiline = true;
  m->HandleEvent(keyEvent(keyEnter));
  EXPECT_FALSE(m->IsDone());
  EXPECT_EQ(m->GetValue(), "\n");
  m->HandleEvent(keyEvent(keyTab));
  EXPECT_FALSE(m->inputSelected);
  m->HandleEvent(keyEvent(keyEnter));
  EXPECT_TRUE(m->IsDone());
  // Tab both turned the selection off and was typed into the field. The second Enter only
  // accepted, adding no line feed.
  EXPECT_EQ(m->GetValue(), "\n\t");
}

TEST(InputModal, ClearEmptiesAndHidesButKeepsTheAnswer) {
  auto m = widgets::CreateInputModal("T", 0, 0, 30, 7, 8, 1);
  m->text = "t";
  m->SetValue("abc");
  m->input->cursor = -3;
  // Accepting first sets both flags, so the checks after Clear can tell which one it resets.
  m->HandleEvent(keyEvent(keyEnter));
  m->Clear();
  EXPECT_EQ(m->title, "");
  EXPECT_EQ(m->text, "");
  EXPECT_EQ(m->GetValue(), "");
  EXPECT_FALSE(m->IsDone());
  EXPECT_FALSE(m->isVisible);
  // The last answer outlives Clear, so isAccepted says something about the current input only once
  // IsDone is true again.
  EXPECT_TRUE(m->isAccepted);
  EXPECT_EQ(m->input->cursor, 0);  // back in range for the empty value
  MemoryTerminal t(40, 10);
  m->Draw(t);  // hidden: draws nothing
  for (const std::string& row : t.rows()) EXPECT_EQ(row, std::string(40, ' '));
  m->Show();
  EXPECT_TRUE(m->isVisible);
}

// A row of width blanks with each text placed at its column.
std::string placed(int width, std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row(width, ' ');
  // Later pieces overwrite earlier ones, which is how a border can cover text. Columns are byte
  // offsets, so this suits ASCII rows; a column beyond the row's size would throw.
  for (const auto& [col, text] : pieces) row.replace(col, text.size(), text);
  return row;
}

TEST(InputModal, DrawsTitleSeparatorTextFieldAndHelpInsideTheFrame) {
  MemoryTerminal t(44, 10);
  auto m = widgets::CreateInputModal("Title", 1, 0, 40, 8, 8, 1);
  m->text = "Some text";
  // The text was set after creation, so without this call the field would still be one row too
  // high, on the text's own row.
  m->Layout();
  m->SetValue("val");
  m->Draw(t);
  const std::string frame = "+" + std::string(39, '-') + "+";
  // The field's right border falls on column 3 + 38 = 41, the same as the frame's 1 + 40, and the
  // frame's bar is the one that shows.
  const std::string field = "+" + std::string(37, '-') + "|";  // right corner replaced
  const std::vector<std::string> expected = {
      placed(44, {{1, frame}}),
      placed(44, {{1, "|Title"}, {41, "|"}}),
      placed(44, {{1, "|" + std::string(39, '-') + "|"}}),
      placed(44, {{1, "|Some text"}, {41, "|"}}),
      placed(44, {{1, "|"}, {3, field}}),
      placed(44, {{1, "|"}, {3, "|val"}, {41, "|"}}),
      placed(44, {{1, "|"}, {3, field}}),
      placed(44, {{1, "|"}, {3, widgets::inputModalHelp}, {41, "|"}}),
      placed(44, {{1, frame}}),
      placed(44, {}),
  };
  EXPECT_EQ(t.rows(), expected);
  EXPECT_EQ(t.cell(2, 1), (Cell{U'T', 8, 1}));
  // The field starts at column 3, its text at 4, and three bytes later the cursor is at 7.
  EXPECT_EQ(t.cell(7, 5), (Cell{U' ', 1, 8}));  // the cursor cell after "val"
}

TEST(InputModal, WithoutTitleOrTextTheFieldMovesUpAndALowHelpLineFallsBelow) {
  MemoryTerminal t(30, 6);
  auto m = widgets::CreateInputModal("", 0, 0, 24, 3, 8, 1);
  m->Draw(t);
  // The help goes on the row after the field's bottom border: 1 + 2 + 1 = 4, below a frame that
  // ends on row 3. It starts at column -14, so its first 14 characters are clipped.
  const std::string help = widgets::inputModalHelp;
  const std::vector<std::string> expected = {
      placed(30, {{0, "+" + std::string(23, '-') + "+"}}),
      placed(30, {{0, "| +" + std::string(21, '-') + "|"}}),
      placed(30, {{0, "| |"}, {24, "|"}}),
      placed(30, {{0, "+" + std::string(23, '-') + "+"}}),  // covers the field's bottom
      placed(30, {{0, help.substr(14, 30)}}),                // from column 24 - 38
      placed(30, {}),
  };
  EXPECT_EQ(t.rows(), expected);
}

// The field's place is layout's: a draw only reads it, however often it runs.
TEST(InputModal, LayoutPlacesTheFieldUnderTitleAndText) {
  auto m = widgets::CreateInputModal("", 0, 2, 24, 8, 8, 1);
  // With neither title nor text the field is right under the top border: 2 + 1 = 3. A title adds
  // two rows, for itself and the separator, and a text adds one.
  EXPECT_EQ(m->input->y, 3);
  m->title = "T";
  m->Layout();
  EXPECT_EQ(m->input->y, 5);
  m->text = "t";
  MemoryTerminal t(30, 12);
  m->Draw(t);
  m->Draw(t);
  // The text is already set, but only the next Layout moves the field down to 6.
  EXPECT_EQ(m->input->y, 5);
  m->Layout();
  EXPECT_EQ(m->input->y, 6);
  m->title.clear();
  m->Layout();
  EXPECT_EQ(m->input->y, 4);
}

TEST(InputModal, LongTitleIsCutLongTextIsNot) {
  MemoryTerminal t(30, 9);
  auto m = widgets::CreateInputModal("0123456789ABCDEF", 0, 0, 10, 8, 8, 1);
  m->text = "abcdefghijklmnopqrst";
  m->Layout();
  m->Draw(t);
  EXPECT_EQ(t.text(1, 1, 10), "012345678|");  // width - 1 bytes, then the frame
  // The text runs on over all 20 columns; only its j, in column 10, is replaced by the border.
  EXPECT_EQ(t.text(1, 3, 20), "abcdefghi|klmnopqrst");  // only the frame covers it
  // Two-cell characters count two; the one cut in half leaves a space.
  m = widgets::CreateInputModal("01中文字字x", 0, 0, 10, 8, 8, 1);
  m->Draw(t);
  // Nine cells are free. 01 and the first three wide characters fill eight, and the next needs
  // two, so a space takes the last cell.
  EXPECT_EQ(t.text(1, 1, 10), "01中文字 |");
  m = widgets::CreateInputModal("01中文字", 0, 0, 10, 8, 8, 1);
  m->Draw(t);
  EXPECT_EQ(t.text(1, 1, 10), "01中文字 |");  // 11 bytes but 8 cells: not cut
}

}  // namespace
