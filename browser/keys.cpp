// Browser state: routing a key to the open dialog or the browse key table, what a draw
// is settled by, messages and reload.
#include <functional>

#include "base/path.h"
#include "browser/screen.h"
#include "sizes/sizes_screen.h"
#include "viewer/viewer_screen.h"
#include "widgets/clipboard.h"

bool comparePaths(const Path& a, const Path& b) { return joinPath(a) == joinPath(b); }

BrowserScreen::BrowserScreen(term::Terminal& t, Session* session, std::string filename,
                             FileAccess access)
    : session_(session), term_(t), filename_(std::move(filename)), access_(std::move(access)) {}

ScreenIndex BrowserScreen::openSizes() {
  if (!session_) return ScreenIndex::browser;
  Path at = state_.cursor;
  std::optional<std::string> selected;
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (bucket) {
    selected = at.back();
    at.pop_back();
  } else if (pair) {
    at.pop_back();
  } else {
    at.clear();
  }
  auto sizes = std::make_unique<SizesScreen>(term_, *session_, [this](const Path& to) {
    // The bucket last selected there, opened as a find's match is.
    if (!to.empty()) reveal(to);
  });
  sizes->open(std::move(at), selected);
  opened_ = std::move(sizes);
  return ScreenIndex::opened;
}

BrowserScreen::~BrowserScreen() = default;

ScreenIndex BrowserScreen::handleKeyEvent(const term::Event& event) {
  state_.keyed = true;
  return state_.dialog ? handleDialogKeyEvent(event) : handleBrowseKeyEvent(event);
}

void BrowserScreen::handlePasteEvent(const term::Event& event) {
  if (!state_.dialog || !state_.dialog->paste(event)) setMessage(pasteIgnoredMessage);
}

bool BrowserScreen::handleMouseEvent(const term::Event& event) {
  if (state_.dialog || !session_) return false;
  const auto* b = findBinding(keyTable(), event, true);
  if (b) b->action(*this, event);
  return b != nullptr;
}

ScreenIndex BrowserScreen::handleBrowseKeyEvent(const term::Event& event) {
  // Without a model only help and leaving work.
  const auto* b = findBinding(keyTable(), event, session_ != nullptr);
  return b ? b->action(*this, event) : ScreenIndex::browser;
}

void BrowserScreen::performLayout() {
  if (!session_) return;
  if (std::ranges::empty(tree().buckets()) && !insertsBucket(mode()) && !access_.readOnly)
    startInsertItemAtParent(ItemType::bucket);  // an empty file asks for its first bucket at once
  if (state_.dialog) state_.dialog->layout();
  if (state_.cursor.empty()) state_.cursor = tree().getNextVisiblePath({});
  settleDetails();
  state_.message.settle(helpMessage);
}

void BrowserScreen::editKey(bool inEditor) {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (bucket)
    setMessage("Cannot edit a bucket, did you mean to (r)ename?");
  else if (pair && !inEditor)
    startEditItem();
  else if (pair)
    editItemInEditor();
}

void BrowserScreen::findAgain(SearchDirection direction) {
  if (state_.searchText.empty())
    startFind();
  else
    findNext(direction);
}

void BrowserScreen::openOrEditItem(bool complain) {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (bucket)
    (void)tree().toggleOpenBucket(state_.cursor);  // cannot fail: state_.cursor names the bucket just found
  else if (pair)
    startEditItem();
  else if (complain)
    setMessage("Not sure what to do here...");
}

void BrowserScreen::closeBucketOrGoToParent() {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (!err && bucket && bucket->expanded()) {
    (void)tree().closeBucket(state_.cursor);  // cannot fail: state_.cursor names the bucket just found
    return;
  }
  if (state_.cursor.size() > 1) {
    Path parentPath(state_.cursor.begin(), state_.cursor.end() - 1);
    auto [parent, perr] = tree().getBucketFromPath(parentPath);
    if (perr) return;
    Path p = parent->path();
    (void)tree().closeBucket(p);  // cannot fail: p names the bucket just found
    state_.cursor = std::move(p);
    return;
  }
  (void)tree().closeBucket(state_.cursor);  // on no bucket there is nothing to close
}

void BrowserScreen::toggleHexView() {
  if (!wide()) {
    setMessage("Hex view needs more than 80 columns");
    return;
  }
  state_.hexView = !state_.hexView;
}

void BrowserScreen::copyItem(bool path) {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (err) return;
  const bool value = pair && !path;
  const std::string joined = value ? std::string() : joinPath(state_.cursor);
  const std::string_view bytes = value ? pair->val() : std::string_view(joined);
  setMessage(widgets::copyToClipboard(term_, bytes));
}

ScreenIndex BrowserScreen::openViewer() {
  auto [pair, err] = tree().getPairFromPath(state_.cursor);
  if (!pair) return ScreenIndex::browser;
  // The viewer's find starts with the browser's last search text.
  opened_ = std::make_unique<viewer::ViewerScreen>(term_, session_->tree(), *pair, headerText(),
                                                   state_.searchText);
  return ScreenIndex::opened;
}

std::unique_ptr<Screen> BrowserScreen::takeOpenedScreen() { return std::move(opened_); }

// The details of whatever bucket is under the cursor at each step.
class BrowserScreen::SettlingJob : public Job {
 public:
  explicit SettlingJob(BrowserScreen& screen) : screen_(screen) {}
  JobKind kind() const override { return JobKind::settling; }
  bool step(Clock::time_point deadline) override {
    screen_.doPendingWork(deadline);
    return !screen_.hasPendingWork();
  }

 private:
  BrowserScreen& screen_;
};

std::unique_ptr<Job> BrowserScreen::takeJob() {
  if (job_) return std::move(job_);
  if (hasPendingWork()) return std::make_unique<SettlingJob>(*this);
  return nullptr;
}

void BrowserScreen::showProgress(const std::string& text) {
  // A message without a time-out: the next one replaces it.
  setMessageWithTimeout(text, std::chrono::nanoseconds(-1));
}

bool BrowserScreen::refuseChange() {
  if (!access_.readOnly) return false;
  setMessage("Read-only: " + filename_ + " " + access_.reason);
  return true;
}

void BrowserScreen::refreshDatabase() {
  if (session_) session_->reload();
}
