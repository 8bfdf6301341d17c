// The item dialogs: each start... opens one as the screen's one dialog; keys go to it until
// it is answered, then it is closed and, when accepted, the model is called, the outcome
// reported on the message line and the tree reloaded.
#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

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

widgets::InputModal& BrowserScreen::openInputDialog(bool large, BrowserMode m,
                                                    const std::string& title,
                                                    std::optional<std::string_view> value) {
  const int W = width(), H = height();
  const int w = inputDialogWidth(large), h = large ? 7 : 6;
  auto dialog = widgets::CreateInputModal("", W / 2 - w / 2, H / 2 - h, w, h, kDialogFg, kDialogBg);
  if (!title.empty()) dialog->SetTitle(centered(title, dialog->width));
  if (value) dialog->SetValue(std::string(*value));
  dialog->Show();
  widgets::InputModal& opened = *dialog;
  dialog_.emplace(m, std::move(dialog));
  return opened;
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
  auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
  if (err) return false;
  if (pair)
    openInputDialog(false, BrowserMode::changeVal, "Input new value for '" + std::string(pair->key()) + "'", pair->val());
  else
    openInputDialog(false, BrowserMode::changeVal, "");
  return true;
}

void BrowserScreen::editItemInEditor() {
  if (refuseChange()) return;
  auto [pair, err] = tree().getPairFromPath(cursor_);
  if (!pair) return;
  term_.restore();
  EditResult edit = editInEditor(pair->val(), editorCommand());
  (void)term_.init();  // a failure shows at the next flush, as after a suspend
  switch (edit.outcome) {
    case EditOutcome::changed:
      // The session reloads after the change, failed or not: pair is gone afterwards.
      if (vorp::Error e = session_->updatePairValueMoved(cursor_, std::move(edit.bytes))) {
        setMessage(valueNotStored(e, false));
      } else {
        setMessage("Pair updated!");
      }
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
  auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
  if (err) return false;
  if (bucket)
    openInputDialog(false, BrowserMode::changeKey, "Rename Bucket '" + bucket->name() + "' to:", bucket->name());
  else
    openInputDialog(false, BrowserMode::changeKey, "Rename Key '" + std::string(pair->key()) + "' to:", pair->key());
  return true;
}

bool BrowserScreen::startExportValue() {
  auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
  if (!pair) {
    setMessage("Couldn't do string export on " +
               (cursor_.empty() ? std::string() : cursor_.back()) + "(did you mean 'X'?)");
    return false;
  }
  openInputDialog(false, BrowserMode::exportValue, "Export value of '" + std::string(pair->key()) + "' to:");
  return true;
}

bool BrowserScreen::startExportJSON() {
  auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
  if (err) return false;
  const std::string name = bucket ? bucket->name() : std::string(pair->key());
  openInputDialog(false, BrowserMode::exportJSON, "Export JSON of '" + name + "' to:");
  return true;
}

bool BrowserScreen::startDeleteItem() {
  if (refuseChange()) return false;
  auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
  if (err) return false;
  openConfirmDialog(BrowserMode::confirmDelete,
                    bucket ? "Delete Bucket '" + bucket->name() + "'?"
                           : "Delete Pair '" + std::string(pair->key()) + "'?",
                    "This cannot be undone!");
  return true;
}

void BrowserScreen::openConfirmDialog(BrowserMode m, const std::string& title,
                                      const std::string& text, std::string subject) {
  const int W = width(), H = height();
  const int w = W / 2, h = 6;
  auto dialog =
      widgets::CreateConfirmModal("", W / 2 - w / 2, H / 2 - h, w, h, kDialogFg, kDialogBg);
  dialog->SetTitle(centered(title, w - 1));
  dialog->SetText(centered(text, w - 1));
  dialog->Show();
  dialog_.emplace(m, std::move(dialog), std::move(subject));
}

bool BrowserScreen::startInsertItem(ItemType tp) {
  if (refuseChange()) return false;
  auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
  const Path location = pair ? withoutLast(cursor_) : cursor_;
  openInputDialog(true, tp == ItemType::bucket ? BrowserMode::insertBucket : BrowserMode::insertPair,
                  locationTitle(tp, location, inputDialogWidth(true)));
  return true;
}

bool BrowserScreen::startInsertItemAtParent(ItemType tp) {
  if (refuseChange()) return false;
  if (cursor_.empty() && tp == ItemType::pair) return false;  // pairs need a bucket
  openInputDialog(
      true,
      atParentLevel(tp == ItemType::bucket ? BrowserMode::insertBucket : BrowserMode::insertPair),
      cursor_.empty() ? "Create Root Bucket"
                      : locationTitle(tp, withoutLast(cursor_), inputDialogWidth(true)));
  return true;
}

void BrowserScreen::openBucket(const Path& path) {
  if (auto [b, err] = tree().getBucketFromPath(path); b) b->setExpanded(true);
}

ScreenIndex BrowserScreen::handleDialogKeyEvent(const term::Event& event) {
  const widgets::DialogOutcome outcome = dialog_->feed(event);
  if (outcome == widgets::DialogOutcome::open) return ScreenIndex::browser;
  const BrowserMode m = dialog_->mode();
  // The first bucket of an empty file can only be given or the file left.
  if (outcome == widgets::DialogOutcome::rejected && insertsItem(m) &&
      std::ranges::empty(tree().buckets()))
    return ScreenIndex::exit;
  const std::string text = dialog_->text();
  // Closed before the work: a long one shows its progress instead, and the new pair's value
  // dialog opens in its place.
  dialog_.reset();
  if (outcome == widgets::DialogOutcome::accepted)
    finishDialog(m, text);
  else
    rejectDialog(m);
  return ScreenIndex::browser;
}

void BrowserScreen::rejectDialog(BrowserMode m) {
  newPair_.reset();
  if (m == BrowserMode::confirmReplace) setMessage(renameRefusedMessage);
}

void BrowserScreen::finishDialog(BrowserMode m, const std::string& text) {
  const std::optional<Path> created = std::exchange(newPair_, std::nullopt);
  switch (m) {
    case BrowserMode::changeKey:
    case BrowserMode::changeVal: return finishChange(m, text, created == cursor_);
    case BrowserMode::insertBucket:
    case BrowserMode::insertPair:
    case BrowserMode::insertBucketAtParent:
    case BrowserMode::insertPairAtParent: return finishInsert(m, text);
    case BrowserMode::confirmDelete: return finishDelete();
    case BrowserMode::confirmReplace: return renamePair(text);
    case BrowserMode::exportValue:
    case BrowserMode::exportJSON: return finishExport(m, text);
    case BrowserMode::find: return finishFind(text);
    case BrowserMode::goTo: return finishGoTo(text);
    case BrowserMode::unset:
    case BrowserMode::browse: return;
  }
}

std::string BrowserScreen::valueNotStored(const vorp::Error& why, bool newPair) {
  std::string cause = why.message();
  // A system's text ("No space left on device") reads on after the colon in lower case.
  if (cause.size() > 1 && std::isupper(static_cast<unsigned char>(cause[0])) &&
      std::islower(static_cast<unsigned char>(cause[1])))
    cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
  return "Error occurred updating Pair.: " + cause +
         (newPair ? "; the pair was created with an empty value" : "");
}

void BrowserScreen::finishChange(BrowserMode m, const std::string& text, bool newPair) {
  auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
  // Each change reloads the tree (the session does it, failed or not): bucket and pair are
  // gone afterwards. A renamed bucket keeps its open state under the new name.
  if (bucket && m == BrowserMode::changeKey) {
    if (session_->renameBucket(cursor_, text)) {
      setMessage("Error renaming bucket.");
    } else {
      cursor_.back() = text;
      setMessage("Bucket Renamed!");
    }
  } else if (pair && m == BrowserMode::changeKey) {
    // Another pair under the new key would lose its value: only when the user says so.
    if (text != pair->key() && tree().getPairFromPath(with(withoutLast(cursor_), text)).item)
      return openConfirmDialog(BrowserMode::confirmReplace, "Replace Pair '" + text + "'?",
                               "Its old value will be lost!", text);
    renamePair(text);
  } else if (pair && m == BrowserMode::changeVal) {
    if (vorp::Error e = session_->updatePairValue(cursor_, text)) {
      setMessage(valueNotStored(e, newPair));
    } else {
      setMessage("Pair updated!");
    }
  }
}

void BrowserScreen::renamePair(const std::string& k) {
  if (session_->updatePairKey(cursor_, k)) {
    setMessage("Error occurred updating Pair.");
  } else {
    cursor_.back() = k;
    setMessage("Pair updated!");
  }
}

void BrowserScreen::finishInsert(BrowserMode m, const std::string& name) {
  Path dest;
  if (!cursor_.empty()) {
    // A cursor on no item (its item gone in a reload) is no error of this
    // insert: the outcome below reports it, success or failure.
    auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
    if (pair) m = atParentLevel(m);
    dest = atParent(m) ? withoutLast(cursor_) : cursor_;
  }
  // The parent is opened in the reloaded tree (the session reloads after each change).
  const bool hasParent = tree().getBucketFromPath(dest).item != nullptr;

  if (insertsBucket(m)) {
    Path made = with(dest, name);
    if (vorp::Error e = session_->insertBucket(dest, name)) {
      setMessage(e.message() + " => " + bracketed(dest));
      // The cursor stays on its row, unless the name is taken by an item shown: then it
      // goes to that item. Never onto a name that names no row.
      if (tree().visibleIndexOf(made)) cursor_ = std::move(made);
    } else {
      if (hasParent) openBucket(dest);
      cursor_ = std::move(made);
    }
  } else if (insertsPair(m)) {
    if (vorp::Error e = session_->insertPair(dest, name, "")) {
      setMessage(e.message() + " => " + bracketed(dest));
    } else {
      if (hasParent) openBucket(dest);
      cursor_ = with(dest, name);
      if (startEditItem()) newPair_ = cursor_;  // the new pair's value comes next
    }
  }
}

void BrowserScreen::finishDelete() {
  const Path next = tree().getNextVisiblePath(cursor_);
  const Path prev = tree().getPrevVisiblePath(cursor_);
  // The first row after everything the deleted item shows (an open bucket's rows go too).
  Path after;
  if (auto own = tree().visibleIndexOf(cursor_)) {
    const auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
    after = tree().visiblePathAt(*own + (bucket ? bucket->visibleRows() : 1));
  }
  if (vorp::Error e = session_->deleteKey(cursor_)) {
    setMessage("Error deleting item: " + e.message());
    return;
  }
  // A neighbour inside the deleted item is gone with it.
  const Path before = within(prev, cursor_) ? Path{} : prev;
  if (!next.empty() && !within(next, cursor_)) {
    const bool otherParent = next.size() > 2 && cursor_.size() >= 2 &&
                             next[next.size() - 2] != cursor_[cursor_.size() - 2];
    cursor_ = otherParent ? before : next;
  } else if (!next.empty()) {
    cursor_ = after.empty() ? before : after;
  } else {
    cursor_ = before;
  }
}

// The JSON export, streamed into its file a step at a time. It cannot stop part-way: an Esc
// typed meanwhile is dropped and the export goes on; a change or a reload ends it with an
// error, the file as it was.
class BrowserScreen::ExportJob : public Job {
 public:
  ExportJob(BrowserScreen& screen, std::unique_ptr<SnapshotExport> run, std::string fileName)
      : screen_(screen), run_(std::move(run)), fileName_(std::move(fileName)) {}

  bool step(Clock::time_point deadline) override { return run_->step(deadline); }
  // An Esc typed as the export ended is dropped too, not left for the browser.
  bool waitsForLateInput() const override { return true; }
  void finish() override {
    if (const vorp::Error& e = run_->error())
      screen_.setMessage("Error Exporting to file " + fileName_ + ": " + e.message());
    else
      screen_.setMessage("Value exported to file: " + fileName_);
  }
  std::string progress() const override {
    return "Exporting... " + groupedCount(run_->progress().entries) + " entries written";
  }
  bool cancel() override { return false; }

 private:
  BrowserScreen& screen_;
  std::unique_ptr<SnapshotExport> run_;
  std::string fileName_;
};

void BrowserScreen::finishExport(BrowserMode m, const std::string& fileName) {
  auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
  if (m == BrowserMode::exportValue && pair) {
    if (vorp::Error e = session_->exportValue(cursor_, fileName))
      setMessage(e.message());
    else
      setMessage("Value exported to file: " + fileName);
  } else if (m == BrowserMode::exportJSON && (bucket || pair)) {
    job_ =
        std::make_unique<ExportJob>(*this, session_->startExportJSON(cursor_, fileName), fileName);
  }
}
