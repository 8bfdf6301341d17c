// Finding: the "Find:" and "Go to:" dialogs, 'n' and 'N', revealing the item found, and
// keeping the screen alive (progress, Esc) while a long search runs.
#include <cstdio>

#include "widgets/util.h"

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

// 12345678 as "12,345,678".
std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

bool BrowserScreen::startFind() {
  auto dialog = makeInputDialog(false);
  dialog->SetTitle(widgets::AlignText("Find:", dialog->width, widgets::TextAlignment::center));
  dialog->input->anyText = true;  // a text in any script, matched as its UTF-8 bytes
  dialog->SetValue(searchText);
  dialog->Show();
  inputModal = std::move(dialog);
  mode = BrowserMode::find;
  return true;
}

bool BrowserScreen::startGoTo() {
  if (currentPath.empty()) return false;
  auto dialog = makeInputDialog(false);
  dialog->SetTitle(widgets::AlignText("Go to:", dialog->width, widgets::TextAlignment::center));
  dialog->input->anyText = true;  // names in any script, and the arrow between them
  dialog->Show();
  inputModal = std::move(dialog);
  mode = BrowserMode::goTo;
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
  startBusy();
  const SearchResult r = session_->search(currentPath, direction, needle, [&](const SearchProgress& p) {
    return keepAlive("Searching... " + grouped(p.entries) + " entries read (Esc stops)");
  });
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

void BrowserScreen::startBusy() { busyShown_ = std::chrono::steady_clock::now(); }

bool BrowserScreen::keepAlive(const std::string& text) {
  const auto now = std::chrono::steady_clock::now();
  if (now - busyShown_ < busyInterval) return true;
  busyShown_ = now;
  bool stop = false;
  while (term_.eventPending()) {
    const term::Event e = term_.pollEvent();
    // A terminal that is gone stops the search too; the main loop then hears of it again.
    if ((e.type == term::EventType::key && e.key == term::keyEsc) || e.type == term::EventType::closed) stop = true;
  }
  if (stop) return false;
  // A message without a time-out: the next one replaces it.
  setMessageWithTimeout(text, std::chrono::nanoseconds(-1));
  layoutAndDrawScreen(term_, *this, style_);
  return true;
}
