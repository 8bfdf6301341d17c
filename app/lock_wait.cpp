/*
 * Shows the wait only once keepWaiting is first called, then answers each call by emptying the
 * event queue. The flag waited_ links the two ends: until it is set nothing is drawn, and
 * dropTypeAhead leaves pending keys for the main loop.
 */
#include "app/lock_wait.h"

#include <utility>

#include "base/quote.h"
#include "shell/screen.h"
#include "widgets/wrap.h"

namespace {

bool givesUp(const term::Event& e) {
  if (e.type == term::EventType::closed) return true;
  if (e.type != term::EventType::key) return false;
  // A plain q counts only with key 0, as a character rather than a special key.
  return e.key == term::keyEsc || e.key == term::keyCtrlC || (e.key == 0 && e.ch == 'q');
}

}  // namespace

LockWait::LockWait(term::Terminal& t, Style style, std::string filename)
    : term_(t), style_(style), filename_(std::move(filename)) {}

std::string LockWait::text(const std::string& filename) {
  return "Waiting for " + base::quoteIfUnprintable(filename) +
         ": locked by another process; q or Ctrl+C gives up";
}

void LockWait::draw() {
  drawBackground(term_, style_.defaultBg);
  const std::string line = text(filename_);
  (void)widgets::DrawWrappedText(term_, {line},
                                 {0, 0, term_.size().width, 0, style_.defaultFg, style_.defaultBg});
  (void)term_.flush();
}

bool LockWait::takeEvents() {
  bool resized = false;
  while (term_.eventPending()) {
    const term::Event e = term_.pollEvent();
    // Returning at once leaves later events queued; dropTypeAhead can clear them.
    if (givesUp(e)) return false;
    resized = resized || e.type == term::EventType::resize;
  }
  // Several resizes in one batch cost a single redraw.
  if (resized) draw();
  return true;
}

bool LockWait::keepWaiting() {
  if (!waited_) {
    waited_ = true;
    draw();
  }
  return takeEvents();
}

void LockWait::dropTypeAhead() {
  if (!waited_) return;
  while (term_.eventPending()) {
    // A terminal that is gone stays so: the main loop hears of it next.
    if (term_.pollEvent().type == term::EventType::closed) return;
  }
}
