// Opening the browser's one dialog: the input and confirmation dialogs in their geometry,
// their titles, and the refusal of a change to a read-only file that comes first.
#include <algorithm>

#include "browser/screen.h"
#include "widgets/util.h"

namespace {

constexpr term::Attribute kDialogFg = 8;  // white
constexpr term::Attribute kDialogBg = 1;  // black

std::string centered(const std::string& s, int width) {
  return widgets::AlignText(s, width, widgets::TextAlignment::center);
}

}  // namespace

// True means the change is refused and the message line already says why, so a caller returns at
// once, before it looks up the item or opens a dialog.
bool BrowserScreen::refuseChange() {
  if (!access_.readOnly) return false;
  setMessage("Read-only: " + filename_ + " " + access_.reason);
  return true;
}


// Kept apart from openInputDialog because an insert needs the width before the dialog exists, to
// fit its title. A large dialog takes half of a wide screen but nearly all of a narrow one: 100
// columns give 50, 80 give 79.
int BrowserScreen::inputDialogWidth(bool large) const {
  const int W = width();
  return large ? (W > 80 ? W / 2 : W - 1) : W / 2;
}

// Without a value the field is left as created. The returned reference points into state_.dialog,
// so it is good only until that dialog is closed or replaced.
widgets::InputModal& BrowserScreen::openInputDialog(bool large, BrowserMode m,
                                                    const std::string& title,
                                                    std::optional<std::string_view> value) {
  const int W = width(), H = height();
  const int w = inputDialogWidth(large), h = large ? 7 : 6;
  // Subtracting the whole height, not half of it, sets the dialog above the middle: with H = 24
  // and h = 6 it starts at row 6.
  auto dialog = widgets::CreateInputModal("", W / 2 - w / 2, H / 2 - h, w, h, kDialogFg, kDialogBg);
  if (!title.empty()) dialog->SetTitle(centered(title, dialog->width));
  if (value) dialog->SetValue(std::string(*value));
  dialog->Show();
  // Taken before the move, which empties the pointer but leaves the widget at its address.
  widgets::InputModal& opened = *dialog;
  state_.dialog.emplace(m, std::move(dialog));
  return opened;
}

std::string BrowserScreen::locationTitle(ItemType tp, const Path& location, int dialogWidth) const {
  const std::string prefix = tp == ItemType::bucket ? "New Bucket: " : "New Pair: ";
  const std::string where = joinPath(location) + std::string(pathSeparator);
  // The clamp keeps a negative width from turning into a huge size_t, which would let any title
  // pass as fitting.
  if (prefix.size() + widgets::layoutLength(where) <= static_cast<size_t>(std::max(dialogWidth, 0))) return prefix + where;
  // Keep the end of the location, where the new item goes.
  const int keep = std::max(dialogWidth - static_cast<int>(prefix.size()) - 3, 0);
  // At width 40 "New Bucket: " takes 12 and the dots 3, which leaves 25 for the end of the
  // location.
  return prefix + "..." + widgets::layoutTail(where, static_cast<size_t>(keep));
}

// The subject travels with the dialog and comes back as its text() once answered; that is how a
// confirmed replacement still knows the new key.
void BrowserScreen::openConfirmDialog(BrowserMode m, const std::string& title,
                                      const std::string& text, std::string subject) {
  const int W = width(), H = height();
  const int w = W / 2, h = 6;
  auto dialog =
      widgets::CreateConfirmModal("", W / 2 - w / 2, H / 2 - h, w, h, kDialogFg, kDialogBg);
  dialog->SetTitle(centered(title, w - 1));
  dialog->SetText(centered(text, w - 1));
  dialog->Show();
  state_.dialog.emplace(m, std::move(dialog), std::move(subject));
}
