#include "widgets/inputmodal.h"

#include "widgets/util.h"

namespace widgets {

std::unique_ptr<InputModal> CreateInputModal(std::string title, int x, int y, int width,
                                             int height, Attribute fg, Attribute bg) {
  auto m = std::make_unique<InputModal>();
  m->title = std::move(title);
  m->place(x, y, width, height, fg, bg);
  m->bordered = true;
  m->showHelp = true;
  m->isVisible = true;
  m->inputSelected = true;
  // The field's frame shares the dialog's right edge.
  m->input = CreateInputField(x + 2, y + 3, width - 2, 2, fg, bg);
  m->input->bordered = true;
  m->Layout();
  return m;
}

namespace {

// The row under the title (with its separator) and the text, inside the frame.
int belowTitleAndText(const Dialog& d) {
  return d.y + 1 + (d.title.empty() ? 0 : 2) + (d.text.empty() ? 0 : 1);
}

}  // namespace

void InputModal::Layout() { input->SetY(belowTitleAndText(*this)); }

void InputModal::Clear() {
  title.clear();
  text.clear();
  input->SetValue("");
  isDone = false;
  isVisible = false;
}

void InputModal::HandleEvent(const term::Event& event) {
  if (event.type == term::EventType::paste) return input->HandleEvent(event);
  // A line feed is an Enter typed before the terminal was switched to raw input.
  if (event.key == term::keyCtrlJ) return HandleEvent(term::keyEvent(term::keyEnter));
  switch (event.key) {
    case term::keyEnter:
      if (input->IsMultiline() && inputSelected) return input->HandleEvent(event);
      isDone = true;
      isAccepted = true;
      return;
    case term::keyTab:
      if (input->IsMultiline()) inputSelected = !inputSelected;
      return input->HandleEvent(event);
    case term::keyEsc:
      isDone = true;
      isAccepted = false;
      return;
    default:
      return input->HandleEvent(event);
  }
}

void InputModal::Draw(term::Terminal& t) {
  if (!isVisible) return;
  FillWithChar(t, U' ', x, y, x + width, y + height, fg, bg);
  if (!title.empty()) {
    const std::string shown = static_cast<long>(layoutLength(title)) > width
                                  ? layoutHead(title, width > 1 ? static_cast<size_t>(width - 1) : 0)
                                  : title;
    DrawStringAtPoint(t, shown, x + 1, y + 1, fg, bg);
    FillWithChar(t, U'-', x + 1, y + 2, x + width - 1, y + 2, fg, bg);
  }
  if (!text.empty()) DrawStringAtPoint(t, text, x + 1, y + (title.empty() ? 1 : 3), fg, bg);
  input->Draw(t);
  if (showHelp) DrawStringAtPoint(t, inputModalHelp, x + width - 38, input->y + 3, fg, bg);
  // Last, so that it replaces the field's right-hand corners with the side bars.
  if (bordered) DrawBorder(t, x, y, x + width, y + height, fg, bg);
}

}  // namespace widgets
