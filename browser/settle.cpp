// What the browser's draw is settled by and handed: the detail pane's counts and sizes
// worked out before the draw and then as the settling job of the main loop, and the view
// drawn from the state.
#include "browser/screen.h"
#include "shell/program.h"

Bucket* BrowserScreen::unreadCursorBucket() const {
  if (!session_ || !wide()) return nullptr;
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  return bucket && !bucket->entriesKnown() ? bucket : nullptr;
}

std::optional<Path> BrowserScreen::unmeasuredCursorBucket() const {
  if (!session_ || !wide()) return std::nullopt;
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (!bucket || !bucket->entriesKnown() || !session_->sizes().live()) return std::nullopt;
  Path path = bucket->path();
  const Measured* m = session_->sizes().subtree(path);
  if (m && m->done) return std::nullopt;
  return path;
}

bool BrowserScreen::hasPendingWork() {
  return unreadCursorBucket() != nullptr || unmeasuredCursorBucket().has_value();
}

void BrowserScreen::doPendingWork(std::chrono::steady_clock::time_point deadline) {
  if (Bucket* b = unreadCursorBucket()) {
    b->readUntil(deadline);
  } else if (std::optional<Path> path = unmeasuredCursorBucket()) {
    session_->sizes().measureSubtree(*path, deadline);
  }
}

void BrowserScreen::settleDetails() {
  if (!wide()) return;
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (!bucket) return;
  // A bucket of millions of entries is counted a slice at a time (doPendingWork); a small
  // bucket's sizes are known within one slice, a big one's follow.
  if (!bucket->readUntil(std::chrono::steady_clock::now() + detailsBudget_)) return;
  SizeCache& sizes = session_->sizes();
  if (sizes.live())
    (void)sizes.measureSubtree(bucket->path(), std::chrono::steady_clock::now() + sizesDrawBudget_);
}

void BrowserScreen::drawScreen(Style style) { view().draw(style); }

BrowserView BrowserScreen::view() const {
  if (!session_) return BrowserView(term_, state_, nullptr, nullptr, nullptr, headerText());
  return BrowserView(term_, state_, &tree(), &session_->sizes(), &tall_.of(session_->tree()),
                     headerText());
}

std::string BrowserScreen::headerText() const {
  return std::string(ProgramName) + ": " + filename_ + (access_.readOnly ? " [read-only]" : "");
}

std::unique_ptr<Job> BrowserScreen::takeJob() {
  if (job_) return std::move(job_);
  // The details of whatever bucket is under the cursor at each step.
  if (hasPendingWork()) return std::make_unique<SettlingJob<BrowserScreen>>(*this);
  return nullptr;
}

void BrowserScreen::showProgress(const std::string& text) {
  // A message without a time-out: the next one replaces it.
  setMessageWithTimeout(text, std::chrono::nanoseconds(-1));
}
