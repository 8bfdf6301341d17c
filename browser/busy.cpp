// Keeping the screen alive while a long operation runs on the main thread: the operation's
// progress calls redraw the screen with a message at a steady pace.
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

void BrowserScreen::startBusy() { busyShown_ = std::chrono::steady_clock::now(); }

bool BrowserScreen::keepAlive(const std::string& text) {
  const auto now = std::chrono::steady_clock::now();
  if (now - busyShown_ < busyInterval) return true;
  busyShown_ = now;
  bool stop = false;
  while (term_.eventPending()) {
    const term::Event e = term_.pollEvent();
    // A terminal that is gone stops the operation too; the main loop then hears of it again.
    if ((e.type == term::EventType::key && e.key == term::keyEsc) || e.type == term::EventType::closed) stop = true;
  }
  if (stop) return false;
  // A message without a time-out: the next one replaces it.
  setMessageWithTimeout(text, std::chrono::nanoseconds(-1));
  layoutAndDrawScreen(term_, *this, style_);
  return true;
}

ProgressFn BrowserScreen::progressShown(std::string doing, std::string done) {
  startBusy();
  return [this, doing = std::move(doing), done = std::move(done)](const Progress& p) {
    (void)keepAlive(doing + "... " + groupedCount(p.entries) + " entries " + done);
  };
}
