// The item dialogs: each start... opens one as the screen's one dialog; keys go to it until
// it is answered, then it is closed and, when accepted, the model is called, the outcome
// reported on the message line and the tree reloaded.
#include <algorithm>
#include <functional>
#include <utility>

#include "browser/actions.h"
#include "browser/editor.h"
#include "browser/screen.h"

namespace {

Path withoutLast(const Path& p) { return p.empty() ? Path{} : Path(p.begin(), p.end() - 1); }

}  // namespace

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
  apply(storeEdited(*session_, state_.cursor, std::move(edit)));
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

void BrowserScreen::apply(Outcome outcome) {
  if (outcome.message) setMessage(std::move(*outcome.message));
  if (outcome.cursor) state_.cursor = std::move(*outcome.cursor);
  switch (outcome.then) {
    case Outcome::Then::nothing: return;
    case Outcome::Then::confirmReplace:
      return openConfirmDialog(BrowserMode::confirmReplace,
                               "Replace Pair '" + outcome.subject + "'?",
                               "Its old value will be lost!", outcome.subject);
    case Outcome::Then::editValue:
      if (startEditItem()) state_.newPair = state_.cursor;  // the new pair's value comes next
      return;
  }
}

void BrowserScreen::rejectDialog(BrowserMode m) {
  state_.newPair.reset();
  if (m == BrowserMode::confirmReplace) setMessage(renameRefusedMessage);
}

void BrowserScreen::finishDialog(BrowserMode m, const std::string& text) {
  const std::optional<Path> created = std::exchange(state_.newPair, std::nullopt);
  switch (m) {
    case BrowserMode::changeKey: return apply(renameItem(*session_, state_.cursor, text));
    case BrowserMode::changeVal:
      return apply(changeValue(*session_, state_.cursor, text, created == state_.cursor));
    case BrowserMode::insertBucket:
    case BrowserMode::insertPair:
    case BrowserMode::insertBucketAtParent:
    case BrowserMode::insertPairAtParent:
      return apply(insertItem(*session_, state_.cursor, *insertion(m), text));
    case BrowserMode::confirmDelete: return apply(deleteItem(*session_, state_.cursor));
    case BrowserMode::confirmReplace: return apply(renamePair(*session_, state_.cursor, text));
    case BrowserMode::exportValue:
    case BrowserMode::exportJSON: return finishExport(m, text);
    case BrowserMode::find: return finishFind(text);
    case BrowserMode::goTo: return apply(goTo(*session_, state_.cursor, text));
    case BrowserMode::unset:
    case BrowserMode::browse: return;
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
    apply(exportValue(*session_, state_.cursor, fileName));
  } else if (m == BrowserMode::exportJSON && (bucket || pair)) {
    job_ =
        std::make_unique<ExportJob>(*this, session_->startExportJSON(state_.cursor, fileName), fileName);
  }
}
