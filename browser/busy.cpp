// Keeping the screen alive while a long operation runs on the main thread: the operation's
// progress calls read the keys typed meanwhile and redraw the screen with a message at a
// steady pace; every key typed until the operation's end is the operation's.
#include "browser/screen.h"
#include "shell/screen.h"

std::string groupedCount(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool BrowserScreen::takeBusyKeys() {
  bool esc = false;
  while (term_.eventPending()) {
    const term::Event e = term_.pollEvent();
    // A terminal that is gone stops the operation too; the main loop then hears of it again
    // (it stays pending for ever: reading on would never end).
    if (e.type == term::EventType::closed) {
      esc = true;
      break;
    }
    if (e.type == term::EventType::key && e.key == term::keyEsc) esc = true;
  }
  busyStop_ = busyStop_ || esc;
  return esc;
}

bool BrowserScreen::runBusy(const std::function<void()>& operation) {
  busyShown_ = std::chrono::steady_clock::now();
  busyStop_ = false;
  operation();
  // An Esc typed while the operation ran, up to its very end, is the operation's: read here,
  // it can never reach the browser afterwards (where it would leave the file).
  (void)takeBusyKeys();
  return busyStop_;
}

bool BrowserScreen::keepAlive(const std::string& text) {
  // The keys are read at every call, so an Esc is seen within one progress step; the screen
  // is redrawn at its steady pace only, and not just before the operation stops.
  const bool esc = takeBusyKeys();
  const auto now = std::chrono::steady_clock::now();
  if (!esc && now - busyShown_ >= busyInterval_) {
    busyShown_ = now;
    // A message without a time-out: the next one replaces it.
    setMessageWithTimeout(text, std::chrono::nanoseconds(-1));
    layoutAndDrawScreen(term_, *this, style_);
  }
  return !busyStop_;
}

ProgressFn BrowserScreen::progressShown(std::string doing, std::string done) {
  return [this, doing = std::move(doing), done = std::move(done)](const Progress& p) {
    (void)keepAlive(doing + "... " + groupedCount(p.entries) + " entries " + done);
  };
}
