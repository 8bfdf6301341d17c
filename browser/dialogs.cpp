// The item dialogs: each start... opens one and switches the mode; each handler feeds keys
// to it and, once it is done, calls the model, reports on the message line, reloads and
// returns to browsing.
#include <algorithm>
#include <functional>

#include "browser/editor.h"
#include "widgets/util.h"

#include "browser/screen.h"

namespace {

constexpr term::Attribute kDialogFg = 8;  // white
constexpr term::Attribute kDialogBg = 1;  // black

Path withoutLast(const Path& p) { return p.empty() ? Path{} : Path(p.begin(), p.end() - 1); }

Path with(Path p, std::string last) {
  p.push_back(std::move(last));
  return p;
}

// A path as the error messages show it: [a b c].
std::string bracketed(const Path& p) { return "[" + joinPath(p, " ") + "]"; }

std::string centered(const std::string& s, int width) {
  return widgets::AlignText(s, width, widgets::TextAlignment::center);
}

// True when candidate is item or lies inside it.
bool within(const Path& candidate, const Path& item) {
  return candidate.size() >= item.size() && std::equal(item.begin(), item.end(), candidate.begin());
}

}  // namespace

int BrowserScreen::inputDialogWidth(bool large) const {
  const int W = width();
  return large ? (W > 80 ? W / 2 : W - 1) : W / 2;
}

void BrowserScreen::openInputDialog(bool large, BrowserMode m, const std::string& title,
                                    std::optional<std::string_view> value) {
  const int W = width(), H = height();
  const int w = inputDialogWidth(large), h = large ? 7 : 6;
  auto dialog = widgets::CreateInputModal("", W / 2 - w / 2, H / 2 - h, w, h, kDialogFg, kDialogBg);
  if (!title.empty()) dialog->SetTitle(centered(title, dialog->width));
  if (value) dialog->SetValue(std::string(*value));
  dialog->Show();
  inputModal = std::move(dialog);
  mode = m;
}

std::string BrowserScreen::locationTitle(ItemType tp, const Path& location, int dialogWidth) const {
  const std::string prefix = tp == ItemType::bucket ? "New Bucket: " : "New Pair: ";
  const std::string where = joinPath(location) + std::string(pathSeparator);
  if (prefix.size() + widgets::layoutLength(where) <= static_cast<size_t>(std::max(dialogWidth, 0))) return prefix + where;
  // Keep the end of the location, where the new item goes.
  const int keep = std::max(dialogWidth - static_cast<int>(prefix.size()) - 3, 0);
  return prefix + "..." + widgets::layoutTail(where, static_cast<size_t>(keep));
}

bool BrowserScreen::startEditItem() {
  if (refuseChange()) return false;
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (err) return false;
  if (pair)
    openInputDialog(false, BrowserMode::changeVal, "Input new value for '" + std::string(pair->key()) + "'", pair->val());
  else
    openInputDialog(false, BrowserMode::changeVal, "");
  return true;
}

void BrowserScreen::editItemInEditor() {
  if (refuseChange()) return;
  auto [pair, err] = tree().getPairFromPath(currentPath);
  if (!pair) return;
  term_.restore();
  const EditResult edit = editInEditor(pair->val(), editorCommand());
  (void)term_.init();  // a failure shows at the next flush, as after a suspend
  switch (edit.outcome) {
    case EditOutcome::changed:
      // The session reloads after the change, failed or not: pair is gone afterwards.
      if (session_->updatePairValue(currentPath, edit.bytes)) {
        setMessage("Error occurred updating Pair.");
      } else {
        setMessage("Pair updated!");
      }
      findTallBuckets();
      break;
    case EditOutcome::unchanged:
      setMessage("Value unchanged");
      break;
    case EditOutcome::failed:
      setMessage("Value unchanged: " + edit.failure);
      break;
  }
}

bool BrowserScreen::startRenameItem() {
  if (refuseChange()) return false;
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (err) return false;
  if (bucket)
    openInputDialog(false, BrowserMode::changeKey, "Rename Bucket '" + bucket->name() + "' to:", bucket->name());
  else
    openInputDialog(false, BrowserMode::changeKey, "Rename Key '" + std::string(pair->key()) + "' to:", pair->key());
  return true;
}

bool BrowserScreen::startExportValue() {
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (!pair) {
    setMessage("Couldn't do string export on " + (currentPath.empty() ? std::string() : currentPath.back()) +
               "(did you mean 'X'?)");
    return false;
  }
  openInputDialog(false, BrowserMode::exportValue, "Export value of '" + std::string(pair->key()) + "' to:");
  return true;
}

bool BrowserScreen::startExportJSON() {
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (err) return false;
  const std::string name = bucket ? bucket->name() : std::string(pair->key());
  openInputDialog(false, BrowserMode::exportJSON, "Export JSON of '" + name + "' to:");
  return true;
}

bool BrowserScreen::startDeleteItem() {
  if (refuseChange()) return false;
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (err) return false;
  const int W = width(), H = height();
  const int w = W / 2, h = 6;
  auto dialog = widgets::CreateConfirmModal("", W / 2 - w / 2, H / 2 - h, w, h, kDialogFg, kDialogBg);
  const std::string title = bucket ? "Delete Bucket '" + bucket->name() + "'?"
                                   : "Delete Pair '" + std::string(pair->key()) + "'?";
  dialog->SetTitle(centered(title, w - 1));
  dialog->SetText(centered("This cannot be undone!", w - 1));
  dialog->Show();
  confirmModal = std::move(dialog);
  mode = BrowserMode::confirmDelete;
  return true;
}

bool BrowserScreen::startInsertItem(ItemType tp) {
  if (refuseChange()) return false;
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  const Path location = pair ? withoutLast(currentPath) : currentPath;
  openInputDialog(true, tp == ItemType::bucket ? BrowserMode::insertBucket : BrowserMode::insertPair,
                  locationTitle(tp, location, inputDialogWidth(true)));
  return true;
}

bool BrowserScreen::startInsertItemAtParent(ItemType tp) {
  if (refuseChange()) return false;
  if (currentPath.empty() && tp == ItemType::pair) return false;  // pairs need a bucket
  openInputDialog(true, atParentLevel(tp == ItemType::bucket ? BrowserMode::insertBucket : BrowserMode::insertPair),
                  currentPath.empty() ? "Create Root Bucket"
                                      : locationTitle(tp, withoutLast(currentPath), inputDialogWidth(true)));
  return true;
}

void BrowserScreen::openBucket(const Path& path) {
  if (auto [b, err] = tree().getBucketFromPath(path); b) b->setExpanded(true);
}

void BrowserScreen::closeInputDialog() {
  mode = BrowserMode::browse;
  if (inputModal) inputModal->Clear();
}

void BrowserScreen::closeConfirmDialog() {
  mode = BrowserMode::browse;
  if (confirmModal) confirmModal->Clear();
}

ScreenIndex BrowserScreen::handleInputKeyEvent(const term::Event& event) {
  if (event.key == term::keyEsc) {
    closeInputDialog();
    return ScreenIndex::browser;
  }
  inputModal->HandleEvent(event);
  if (!inputModal->IsDone()) return ScreenIndex::browser;
  const std::string text = inputModal->GetValue();
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  // Each change reloads the tree (the session does it, failed or not): bucket and pair are
  // gone afterwards. A renamed bucket keeps its open state under the new name.
  if (bucket && mode == BrowserMode::changeKey) {
    if (session_->renameBucket(currentPath, text)) {
      setMessage("Error renaming bucket.");
    } else {
      currentPath.back() = text;
      setMessage("Bucket Renamed!");
    }
  } else if (pair && mode == BrowserMode::changeKey) {
    if (session_->updatePairKey(currentPath, text)) {
      setMessage("Error occurred updating Pair.");
    } else {
      currentPath.back() = text;
      setMessage("Pair updated!");
    }
  } else if (pair && mode == BrowserMode::changeVal) {
    if (session_->updatePairValue(currentPath, text)) {
      setMessage("Error occurred updating Pair.");
    } else {
      setMessage("Pair updated!");
    }
  }
  findTallBuckets();
  closeInputDialog();
  return ScreenIndex::browser;
}

ScreenIndex BrowserScreen::handleInsertKeyEvent(const term::Event& event) {
  if (event.key == term::keyEsc) {
    // The first bucket of an empty file can only be given or the file left.
    if (std::ranges::empty(tree().buckets())) return ScreenIndex::exit;
    closeInputDialog();
    return ScreenIndex::browser;
  }
  inputModal->HandleEvent(event);
  if (!inputModal->IsDone()) return ScreenIndex::browser;
  const std::string name = inputModal->GetValue();
  inputModal->Clear();

  Path dest;
  if (!currentPath.empty()) {
    // A cursor on no item (left on a name that could not be created) is no error of this
    // insert: the outcome below reports it, success or failure.
    auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
    if (pair) mode = atParentLevel(mode);
    dest = atParent(mode) ? withoutLast(currentPath) : currentPath;
  }
  // The parent is opened in the reloaded tree (the session reloads after each change).
  const bool hasParent = tree().getBucketFromPath(dest).first != nullptr;

  if (insertsBucket(mode)) {
    if (vorp::Error e = session_->insertBucket(dest, name)) {
      setMessage(e.message() + " => " + bracketed(dest));
    } else if (hasParent) {
      openBucket(dest);
    }
    currentPath = with(dest, name);
    findTallBuckets();
    closeInputDialog();
  } else if (insertsPair(mode)) {
    if (vorp::Error e = session_->insertPair(dest, name, "")) {
      setMessage(e.message() + " => " + bracketed(dest));
      findTallBuckets();
      closeInputDialog();
    } else {
      if (hasParent) openBucket(dest);
      currentPath = with(dest, name);
      findTallBuckets();
      startEditItem();  // the new pair's value comes next
    }
  }
  return ScreenIndex::browser;
}

ScreenIndex BrowserScreen::handleDeleteKeyEvent(const term::Event& event) {
  confirmModal->HandleEvent(event);
  if (!confirmModal->IsDone()) return ScreenIndex::browser;
  if (confirmModal->IsAccepted()) {
    const Path next = tree().getNextVisiblePath(currentPath);
    const Path prev = tree().getPrevVisiblePath(currentPath);
    // The first row after everything the deleted item shows (an open bucket's rows go too).
    Path after;
    if (auto own = tree().visibleIndexOf(currentPath)) {
      const auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
      after = tree().visiblePathAt(*own + (bucket ? bucket->visibleRows() : 1));
    }
    if (vorp::Error e = session_->deleteKey(currentPath)) {
      setMessage("Error deleting item: " + e.message());
    } else {
      findTallBuckets();
      // A neighbour inside the deleted item is gone with it.
      const Path before = within(prev, currentPath) ? Path{} : prev;
      if (!next.empty() && !within(next, currentPath)) {
        const bool otherParent = next.size() > 2 && currentPath.size() >= 2 &&
                                 next[next.size() - 2] != currentPath[currentPath.size() - 2];
        currentPath = otherParent ? before : next;
      } else if (!next.empty()) {
        currentPath = after.empty() ? before : after;
      } else {
        currentPath = before;
      }
    }
  }
  closeConfirmDialog();
  return ScreenIndex::browser;
}

std::optional<std::string> BrowserScreen::acceptedInput(const term::Event& event) {
  if (event.key == term::keyEsc) {
    closeInputDialog();
    return std::nullopt;
  }
  inputModal->HandleEvent(event);
  if (!inputModal->IsDone()) return std::nullopt;
  return inputModal->GetValue();
}

ScreenIndex BrowserScreen::handleExportKeyEvent(const term::Event& event) {
  const std::optional<std::string> accepted = acceptedInput(event);
  if (!accepted) return ScreenIndex::browser;
  const std::string& fileName = *accepted;
  const BrowserMode exporting = mode;
  closeInputDialog();  // while a long export runs, the screen shows its progress instead
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (exporting == BrowserMode::exportValue && pair) {
    if (vorp::Error e = session_->exportValue(currentPath, fileName))
      setMessage(e.message());
    else
      setMessage("Value exported to file: " + fileName);
  } else if (exporting == BrowserMode::exportJSON && (bucket || pair)) {
    vorp::Error e;
    (void)runBusy([&] {
      e = session_->exportJSON(currentPath, fileName, progressShown("Exporting", "written"));
    });
    if (e)
      setMessage("Error Exporting to file " + fileName + ": " + e.message());
    else
      setMessage("Value exported to file: " + fileName);
  }
  return ScreenIndex::browser;
}
