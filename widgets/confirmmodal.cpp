/*
 * Builds, answers and draws a yes/no dialog on the fields it inherits. Keys only record the
 * answer, and drawing does not read it, so the owner must poll for it and reset it with Clear
 * before asking again.
 */
#include "widgets/confirmmodal.h"

#include "widgets/util.h"

namespace widgets {

std::unique_ptr<ConfirmModal> CreateConfirmModal(std::string title, int x, int y, int width,
                                                 int height, Attribute fg, Attribute bg) {
  auto m = std::make_unique<ConfirmModal>();
  m->title = title.empty() ? "Confirm?" : std::move(title);
  m->place(x, y, width, height, fg, bg);
  m->showHelp = true;
  return m;
}

void ConfirmModal::Clear() {
  title.clear();
  text.clear();
  isAccepted = false;
  isDone = false;
}

void ConfirmModal::HandleEvent(const term::Event& event) {
  switch (event.ch) {
    case 'Y':
    case 'y':
      isAccepted = true;
      isDone = true;
      break;
    case 'N':
    case 'n':
      isAccepted = false;
      isDone = true;
      break;
    default:
      break;
  }
}

void ConfirmModal::Draw(term::Terminal& t) {
  // Blanks the area first, since everything after is drawn over it.
  FillWithChar(t, U' ', x, y, x + width, y + height, fg, bg);
  DrawBorder(t, x, y, x + width, y + height, fg, bg);
  int nextY = y + 1;
  if (!title.empty()) {
    DrawStringAtPoint(t, title, x + 1, y + 1, fg, bg);
    FillWithChar(t, U'-', x + 1, y + 2, x + width - 1, y + 2, fg, bg);
    // Text starts below the separator, or at y + 1 without a title.
    nextY = y + 3;
  }
  if (!text.empty()) DrawStringAtPoint(t, text, x + 1, nextY, fg, bg);
  // The help has 30 characters: at x 0 and width 40 it fills cells 9 to 38.
  if (showHelp) DrawStringAtPoint(t, confirmModalHelp, x + width - 31, nextY + 2, fg, bg);
}

}  // namespace widgets
