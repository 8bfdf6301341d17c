// Finding: the "Find:" and "Go to:" dialogs, 'n' and 'N', revealing the item found, and the
// search as a job of the main loop, with its progress and Esc.
#include <cstdio>

#include "browser/actions.h"
#include "browser/screen.h"
#include "shell/screen.h"

namespace {

std::string placeMessage(MatchPlace place) {
  switch (place) {
    case MatchPlace::BucketName: return "Found in bucket name";
    case MatchPlace::Key: return "Found in key";
    case MatchPlace::Value: return "Found in value";
  }
  return {};
}

}  // namespace

// The search in the session's read snapshot; a change or a reload, which ends the snapshot,
// ends the search as stopped (the change's own message stays).
class BrowserScreen::SearchJob : public Job {
 public:
  SearchJob(BrowserScreen& screen, std::unique_ptr<SnapshotSearch> search)
      : screen_(screen), search_(std::move(search)) {}

  bool step(Clock::time_point deadline) override { return search_->step(deadline); }
  // An Esc typed as the search ended still stops it: the cursor stays.
  bool waitsForLateInput() const override { return true; }
  void finish() override {
    if (search_->result().outcome != SearchOutcome::Stopped)
      screen_.finishSearch(search_->result());
  }
  std::string progress() const override {
    return "Searching... " + groupedCount(search_->progress().entries) +
           " entries read (Esc stops)";
  }
  bool cancel() override {
    // The cursor stays where it was, whatever the search had found so far.
    screen_.setMessage("Search stopped");
    return true;
  }

 private:
  BrowserScreen& screen_;
  std::unique_ptr<SnapshotSearch> search_;
};

bool BrowserScreen::startFind() {
  // A text in any script, matched as its UTF-8 bytes.
  openInputDialog(false, BrowserMode::find, "Find:", state_.searchText).input->anyText = true;
  return true;
}

bool BrowserScreen::startGoTo() {
  if (state_.cursor.empty()) return false;
  // Names in any script, and the arrow between them.
  openInputDialog(false, BrowserMode::goTo, "Go to:").input->anyText = true;
  return true;
}

void BrowserScreen::finishFind(const std::string& text) {
  if (text.empty()) return;
  state_.searchText = text;
  findNext(SearchDirection::Forward);
}


void BrowserScreen::findNext(SearchDirection direction) {
  job_ = std::make_unique<SearchJob>(
      *this, session_->startSearch(state_.cursor, direction, Needle(state_.searchText)));
}

void BrowserScreen::finishSearch(const SearchResult& r) {
  switch (r.outcome) {
    case SearchOutcome::Stopped:
      setMessage("Search stopped");
      return;
    case SearchOutcome::NotFound: setMessage("Not found: " + state_.searchText); return;
    case SearchOutcome::Found:
      break;
  }
  // The tree mirrors the file as last read; one that lags behind is read again.
  if (!reveal(r.path)) {
    refreshDatabase();
    if (!reveal(r.path)) {
      setMessage("Not found: " + state_.searchText);
      return;
    }
  }
  setMessage(r.wrapped ? "Search wrapped" : placeMessage(r.place));
}

bool BrowserScreen::reveal(const Path& path) {
  if (!session_->reveal(path)) return false;
  state_.cursor = path;
  return true;
}
