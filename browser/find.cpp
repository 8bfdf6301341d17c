// Finding: the "Find:" and "Go to:" dialogs, 'n' and 'N', revealing the item found, and a
// long search's progress and Esc (the screen is kept alive by browser/busy).
#include <cstdio>

#include "base/quote.h"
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

bool BrowserScreen::startFind() {
  // A text in any script, matched as its UTF-8 bytes.
  openInputDialog(false, BrowserMode::find, "Find:", searchText_).input->anyText = true;
  return true;
}

bool BrowserScreen::startGoTo() {
  if (cursor_.empty()) return false;
  // Names in any script, and the arrow between them.
  openInputDialog(false, BrowserMode::goTo, "Go to:").input->anyText = true;
  return true;
}

void BrowserScreen::finishFind(const std::string& text) {
  if (text.empty()) return;
  searchText_ = text;
  findNext(SearchDirection::Forward);
}

void BrowserScreen::finishGoTo(const std::string& text) {
  auto [bucket, pair, err] = tree().getGenericFromPath(cursor_);
  if (err) return;
  const Path where = pair ? Path(cursor_.begin(), cursor_.end() - 1) : cursor_;
  const GoToResult target = session_->goTo(where, text);
  if (target.outcome == GoToOutcome::NoPath) {
    setMessage("No path: " + base::quoteIfUnprintable(text));
  } else if (target.outcome != GoToOutcome::Found || !reveal(target.path)) {
    setMessage("Not found: " + text);
  }
}

void BrowserScreen::findNext(SearchDirection direction) {
  const Needle needle(searchText_);
  SearchResult r;
  const bool stopped = runBusy([&] {
    r = session_->search(cursor_, direction, needle, [&](const SearchProgress& p) {
      return keepAlive("Searching... " + groupedCount(p.entries) + " entries read (Esc stops)");
    });
  });
  // An Esc typed at any moment of the search stops it, also one that came as it ended: the
  // cursor stays where it was whatever the search found.
  if (stopped) r.outcome = SearchOutcome::Stopped;
  switch (r.outcome) {
    case SearchOutcome::Stopped:
      setMessage("Search stopped");
      return;
    case SearchOutcome::NotFound: setMessage("Not found: " + searchText_); return;
    case SearchOutcome::Found:
      break;
  }
  // The tree mirrors the file as last read; one that lags behind is read again.
  if (!reveal(r.path)) {
    refreshDatabase();
    if (!reveal(r.path)) {
      setMessage("Not found: " + searchText_);
      return;
    }
  }
  setMessage(r.wrapped ? "Search wrapped" : placeMessage(r.place));
}

bool BrowserScreen::reveal(const Path& path) {
  if (!session_->reveal(path)) return false;
  cursor_ = path;
  return true;
}
