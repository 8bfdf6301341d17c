// Finding: the "Find:" and "Go to:" dialogs, 'n' and 'N', revealing the item found, and a
// long search's progress and Esc (the screen is kept alive by browser/busy).
#include <cstdio>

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
  openInputDialog(false, BrowserMode::find, "Find:", searchText);
  inputModal->input->anyText = true;  // a text in any script, matched as its UTF-8 bytes
  return true;
}

bool BrowserScreen::startGoTo() {
  if (currentPath.empty()) return false;
  openInputDialog(false, BrowserMode::goTo, "Go to:");
  inputModal->input->anyText = true;  // names in any script, and the arrow between them
  return true;
}

ScreenIndex BrowserScreen::handleFindKeyEvent(const term::Event& event) {
  const std::optional<std::string> text = acceptedInput(event);
  if (!text) return ScreenIndex::browser;
  closeInputDialog();
  if (text->empty()) return ScreenIndex::browser;
  searchText = *text;
  findNext(SearchDirection::Forward);
  return ScreenIndex::browser;
}

ScreenIndex BrowserScreen::handleGoToKeyEvent(const term::Event& event) {
  const std::optional<std::string> accepted = acceptedInput(event);
  if (!accepted) return ScreenIndex::browser;
  closeInputDialog();
  const std::string& text = *accepted;
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (err) return ScreenIndex::browser;
  const Path where = pair ? Path(currentPath.begin(), currentPath.end() - 1) : currentPath;
  const std::optional<Path> target = session_->goTo(where, text);
  if (!target || !reveal(*target)) setMessage("Not found: " + text);
  return ScreenIndex::browser;
}

void BrowserScreen::findNext(SearchDirection direction) {
  const Needle needle(searchText);
  SearchResult r;
  const bool stopped = runBusy([&] {
    r = session_->search(currentPath, direction, needle, [&](const SearchProgress& p) {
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
    case SearchOutcome::NotFound:
      setMessage("Not found: " + searchText);
      return;
    case SearchOutcome::Found:
      break;
  }
  // The tree mirrors the file as last read; one that lags behind is read again.
  if (!reveal(r.path)) {
    refreshDatabase();
    if (!reveal(r.path)) {
      setMessage("Not found: " + searchText);
      return;
    }
  }
  setMessage(r.wrapped ? "Search wrapped" : placeMessage(r.place));
}

bool BrowserScreen::reveal(const Path& path) {
  if (!session_->reveal(path)) return false;
  currentPath = path;
  return true;
}
