/*
 * Checks the yes/no modal by sending it key events, reading its flags and drawing it on a terminal
 * held in memory. An answer sets two flags, done and accepted, and a later answer overwrites an
 * earlier one. The expected drawings rest on a frame that covers width + 1 columns and height + 1
 * rows, because the borders lie on x and x + width, and on y and y + height.
 */
#include "widgets/confirmmodal.h"

#include <gtest/gtest.h>

#include "term/memory_terminal.h"

namespace {

using namespace term;

TEST(ConfirmModal, EmptyTitleBecomesConfirm) {
  EXPECT_EQ(widgets::CreateConfirmModal("", 0, 0, 10, 6, 8, 1)->title, "Confirm?");
  auto m = widgets::CreateConfirmModal("Delete?", 1, 2, 10, 6, 8, 1);
  EXPECT_EQ(m->title, "Delete?");
  EXPECT_TRUE(m->showHelp);
  // The flags are joined with ||, so one that is set fails the check without telling which.
  EXPECT_FALSE(m->isVisible || m->bordered || m->IsDone() || m->IsAccepted());
}

TEST(ConfirmModal, OnlyYAndNAnswerByCharacter) {
  struct Case {
    Event key;
    bool done, accepted;
  };
  const Case cases[] = {
      {charEvent(U'Y'), true, true},          {charEvent(U'y'), true, true},
      {charEvent(U'N'), true, false},         {charEvent(U'n'), true, false},
      {charEvent(U'x'), false, false},        {keyEvent(keyEnter), false, false},
      {keyEvent(keyEsc), false, false},       {keyEvent(keySpace), false, false},
      {Event{term::EventType::key, 0, 'y', 0, 0, 0, {}}, false, false},  // a key code is not a character
  };
  for (const Case& c : cases) {
    auto m = widgets::CreateConfirmModal("", 0, 0, 10, 6, 8, 1);
    m->HandleEvent(c.key);
    EXPECT_EQ(m->IsDone(), c.done) << c.key.key << "/" << c.key.ch;
    EXPECT_EQ(m->IsAccepted(), c.accepted) << c.key.key << "/" << c.key.ch;
  }
  auto m = widgets::CreateConfirmModal("", 0, 0, 10, 6, 8, 1);
  m->HandleEvent(charEvent(U'y'));
  m->HandleEvent(charEvent(U'n'));  // later answers still count
  EXPECT_TRUE(m->IsDone());
  EXPECT_FALSE(m->IsAccepted());
}

TEST(ConfirmModal, ClearResetsTheAnswerAndTexts) {
  auto m = widgets::CreateConfirmModal("T", 0, 0, 10, 6, 8, 1);
  m->SetText("x");
  m->Show();
  m->HandleEvent(charEvent(U'Y'));
  m->Clear();
  EXPECT_FALSE(m->IsDone());
  EXPECT_FALSE(m->IsAccepted());
  EXPECT_EQ(m->title, "");
  EXPECT_EQ(m->text, "");
  // Clear leaves visibility alone: the modal stays shown because Show was called above.
  EXPECT_TRUE(m->isVisible);
}

TEST(ConfirmModal, LayoutWithTitleAndText) {
  MemoryTerminal t(52, 14);
  auto m = widgets::CreateConfirmModal("", 10, 5, 40, 6, 8, 1);
  m->SetTitle("Delete Pair 'k'?");
  m->SetText("This cannot be undone!");
  m->Draw(t);  // never shown: drawn all the same
  EXPECT_EQ(t.text(10, 5, 41), "+" + std::string(39, '-') + "+");
  EXPECT_EQ(t.text(10, 6, 41), "|Delete Pair 'k'?" + std::string(23, ' ') + "|");
  EXPECT_EQ(t.text(10, 7, 41), "|" + std::string(39, '-') + "|");
  EXPECT_EQ(t.text(10, 8, 41), "|This cannot be undone!" + std::string(17, ' ') + "|");
  EXPECT_EQ(t.text(10, 9, 41), "|" + std::string(39, ' ') + "|");
  // The help is 30 characters long and starts at x + width - 31 = 10 + 40 - 31 = 19, on the row
  // just above the bottom border.
  EXPECT_EQ(t.text(19, 10, 30), " (Y/y) Confirm. (N/n) Reject. ");
  EXPECT_EQ(t.text(10, 11, 41), "+" + std::string(39, '-') + "+");
  EXPECT_EQ(t.cell(10, 5), (Cell{U'+', 8, 1}));
}

TEST(ConfirmModal, WithoutTitleTextIsOnTheFirstRowAndContentsOverrunTheFrame) {
  MemoryTerminal t(20, 8);
  auto m = widgets::CreateConfirmModal("", 0, 0, 8, 4, 8, 1);
  // Creating with an empty title gives "Confirm?", so the field is emptied directly to get the
  // layout without a title.
  m->title.clear();
  m->SetText("0123456789");
  m->showHelp = false;
  m->Draw(t);
  // The right border belongs in column 8, but the text starts in column 1 and its 7 lands there,
  // so text is drawn over the frame.
  EXPECT_EQ(t.row(1), "|0123456789         ");
  m->showHelp = true;
  m->Draw(t);
  // The start is 0 + 8 - 31 = -23, so the first 23 of the 30 characters are lost and the last
  // seven fill columns 0 to 6.
  EXPECT_EQ(t.text(0, 3, 9), "eject.  |");  // help at (x + width - 31, y + 3), clipped
}

}  // namespace
