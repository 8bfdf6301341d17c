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
  state_.dialog.emplace(m, std::move(dialog));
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
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (err) return false;
  if (pair)
    openInputDialog(false, BrowserMode::changeVal, "Input new value for '" + std::string(pair->key()) + "'", pair->val());
  else
    openInputDialog(false, BrowserMode::changeVal, "");
  return true;
}

void BrowserScreen::editItemInEditor() {
  if (refuseChange()) return;
  auto [pair, err] = tree().getPairFromPath(state_.cursor);
  if (!pair) return;
  term_.restore();
  EditResult edit = editInEditor(pair->val(), editorCommand());
  (void)term_.init();  // a failure shows at the next flush, as after a suspend
  switch (edit.outcome) {
    case EditOutcome::changed:
      // The session reloads after the change, failed or not: pair is gone afterwards.
      if (vorp::Error e = session_->updatePairValueMoved(state_.cursor, std::move(edit.bytes))) {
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
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (err) return false;
  if (bucket)
    openInputDialog(false, BrowserMode::changeKey, "Rename Bucket '" + bucket->name() + "' to:", bucket->name());
  else
    openInputDialog(false, BrowserMode::changeKey, "Rename Key '" + std::string(pair->key()) + "' to:", pair->key());
  return true;
}

bool BrowserScreen::startExportValue() {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (!pair) {
    setMessage("Couldn't do string export on " +
               (state_.cursor.empty() ? std::string() : state_.cursor.back()) + "(did you mean 'X'?)");
    return false;
  }
  openInputDialog(false, BrowserMode::exportValue, "Export value of '" + std::string(pair->key()) + "' to:");
  return true;
}

bool BrowserScreen::startExportJSON() {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (err) return false;
  const std::string name = bucket ? bucket->name() : std::string(pair->key());
  openInputDialog(false, BrowserMode::exportJSON, "Export JSON of '" + name + "' to:");
  return true;
}

bool BrowserScreen::startDeleteItem() {
  if (refuseChange()) return false;
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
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
  state_.dialog.emplace(m, std::move(dialog), std::move(subject));
}

bool BrowserScreen::startInsertItem(ItemType tp) {
  if (refuseChange()) return false;
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  const Path location = pair ? withoutLast(state_.cursor) : state_.cursor;
  openInputDialog(true, tp == ItemType::bucket ? BrowserMode::insertBucket : BrowserMode::insertPair,
                  locationTitle(tp, location, inputDialogWidth(true)));
  return true;
}

bool BrowserScreen::startInsertItemAtParent(ItemType tp) {
  if (refuseChange()) return false;
  if (state_.cursor.empty() && tp == ItemType::pair) return false;  // pairs need a bucket
  openInputDialog(
      true,
      atParentLevel(tp == ItemType::bucket ? BrowserMode::insertBucket : BrowserMode::insertPair),
      state_.cursor.empty() ? "Create Root Bucket"
                      : locationTitle(tp, withoutLast(state_.cursor), inputDialogWidth(true)));
  return true;
}

void BrowserScreen::openBucket(const Path& path) {
  if (auto [b, err] = tree().getBucketFromPath(path); b) b->setExpanded(true);
}

ScreenIndex BrowserScreen::handleDialogKeyEvent(const term::Event& event) {
  const widgets::DialogOutcome outcome = state_.dialog->feed(event);
  if (outcome == widgets::DialogOutcome::open) return ScreenIndex::browser;
  const BrowserMode m = state_.dialog->mode();
  // The first bucket of an empty file can only be given or the file left.
  if (outcome == widgets::DialogOutcome::rejected && insertsItem(m) &&
      std::ranges::empty(tree().buckets()))
    return ScreenIndex::exit;
  const std::string text = state_.dialog->text();
  // Closed before the work: a long one shows its progress instead, and the new pair's value
  // dialog opens in its place.
  state_.dialog.reset();
  if (outcome == widgets::DialogOutcome::accepted)
    finishDialog(m, text);
  else
    rejectDialog(m);
  return ScreenIndex::browser;
}

void BrowserScreen::rejectDialog(BrowserMode m) {
  state_.newPair.reset();
  if (m == BrowserMode::confirmReplace) setMessage(renameRefusedMessage);
}

void BrowserScreen::finishDialog(BrowserMode m, const std::string& text) {
  const std::optional<Path> created = std::exchange(state_.newPair, std::nullopt);
  switch (m) {
    case BrowserMode::changeKey:
    case BrowserMode::changeVal: return finishChange(m, text, created == state_.cursor);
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
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  // Each change reloads the tree (the session does it, failed or not): bucket and pair are
  // gone afterwards. A renamed bucket keeps its open state under the new name.
  if (bucket && m == BrowserMode::changeKey) {
    if (session_->renameBucket(state_.cursor, text)) {
      setMessage("Error renaming bucket.");
    } else {
      state_.cursor.back() = text;
      setMessage("Bucket Renamed!");
    }
  } else if (pair && m == BrowserMode::changeKey) {
    // Another pair under the new key would lose its value: only when the user says so.
    if (text != pair->key() && tree().getPairFromPath(with(withoutLast(state_.cursor), text)).item)
      return openConfirmDialog(BrowserMode::confirmReplace, "Replace Pair '" + text + "'?",
                               "Its old value will be lost!", text);
    renamePair(text);
  } else if (pair && m == BrowserMode::changeVal) {
    if (vorp::Error e = session_->updatePairValue(state_.cursor, text)) {
      setMessage(valueNotStored(e, newPair));
    } else {
      setMessage("Pair updated!");
    }
  }
}

void BrowserScreen::renamePair(const std::string& k) {
  if (session_->updatePairKey(state_.cursor, k)) {
    setMessage("Error occurred updating Pair.");
  } else {
    state_.cursor.back() = k;
    setMessage("Pair updated!");
  }
}

void BrowserScreen::finishInsert(BrowserMode m, const std::string& name) {
  Path dest;
  if (!state_.cursor.empty()) {
    // A cursor on no item (its item gone in a reload) is no error of this
    // insert: the outcome below reports it, success or failure.
    auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
    if (pair) m = atParentLevel(m);
    dest = atParent(m) ? withoutLast(state_.cursor) : state_.cursor;
  }
  // The parent is opened in the reloaded tree (the session reloads after each change).
  const bool hasParent = tree().getBucketFromPath(dest).item != nullptr;

  if (insertsBucket(m)) {
    Path made = with(dest, name);
    if (vorp::Error e = session_->insertBucket(dest, name)) {
      setMessage(e.message() + " => " + bracketed(dest));
      // The cursor stays on its row, unless the name is taken by an item shown: then it
      // goes to that item. Never onto a name that names no row.
      if (tree().visibleIndexOf(made)) state_.cursor = std::move(made);
    } else {
      if (hasParent) openBucket(dest);
      state_.cursor = std::move(made);
    }
  } else if (insertsPair(m)) {
    if (vorp::Error e = session_->insertPair(dest, name, "")) {
      setMessage(e.message() + " => " + bracketed(dest));
    } else {
      if (hasParent) openBucket(dest);
      state_.cursor = with(dest, name);
      if (startEditItem()) state_.newPair = state_.cursor;  // the new pair's value comes next
    }
  }
}

void BrowserScreen::finishDelete() {
  const Path next = tree().getNextVisiblePath(state_.cursor);
  const Path prev = tree().getPrevVisiblePath(state_.cursor);
  // The first row after everything the deleted item shows (an open bucket's rows go too).
  Path after;
  if (auto own = tree().visibleIndexOf(state_.cursor)) {
    const auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
    after = tree().visiblePathAt(*own + (bucket ? bucket->visibleRows() : 1));
  }
  if (vorp::Error e = session_->deleteKey(state_.cursor)) {
    setMessage("Error deleting item: " + e.message());
    return;
  }
  // A neighbour inside the deleted item is gone with it.
  const Path before = within(prev, state_.cursor) ? Path{} : prev;
  if (!next.empty() && !within(next, state_.cursor)) {
    const bool otherParent = next.size() > 2 && state_.cursor.size() >= 2 &&
                             next[next.size() - 2] != state_.cursor[state_.cursor.size() - 2];
    state_.cursor = otherParent ? before : next;
  } else if (!next.empty()) {
    state_.cursor = after.empty() ? before : after;
  } else {
    state_.cursor = before;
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
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (m == BrowserMode::exportValue && pair) {
    if (vorp::Error e = session_->exportValue(state_.cursor, fileName))
      setMessage(e.message());
    else
      setMessage("Value exported to file: " + fileName);
  } else if (m == BrowserMode::exportJSON && (bucket || pair)) {
    job_ =
        std::make_unique<ExportJob>(*this, session_->startExportJSON(state_.cursor, fileName), fileName);
  }
}
