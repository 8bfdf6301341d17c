/*
 * Runs one file's screens in a single loop: it does a screen's pending work while no input waits,
 * blocks for one event, hands it to the current screen and redraws once the queue is drained. The
 * browser lives for the whole run, while a screen opened by a key is owned here until another
 * index or another opened screen replaces it.
 */
#include "shell/mainloop.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "shell/about.h"

void stopOwnProcess() { (void)::kill(::getpid(), SIGSTOP); }

namespace {

// Restore, stop, re-initialise when continued; failures are ignored.
void suspend(term::Terminal& t, const StopProcess& stopProcess) {
  t.restore();
  stopProcess();
  (void)t.init();
}

}  // namespace

LoopEnd mainLoop(term::Terminal& t, Style style, const BrowserFactory& makeBrowser,
                 const StopProcess& stopProcess) {
  using Clock = std::chrono::steady_clock;
  // While input keeps coming the screen is still drawn this often, so it stays alive.
  constexpr auto kBusyRedraw = std::chrono::milliseconds(100);

  std::unique_ptr<Screen> browser = makeBrowser(t);
  AboutScreen about(t, browser->keyHelp());
  std::unique_ptr<Screen> opened;  // the screen a key opened, while it is shown
  Screen* current = browser.get();
  layoutAndDrawScreen(t, *current, style);
  Clock::time_point drawn = Clock::now();

  for (bool stale = false;;) {
    while (current->hasPendingWork() && !t.eventPending()) {
      current->doPendingWork();
      layoutAndDrawScreen(t, *current, style);
      drawn = Clock::now();
    }
    const term::Event event = t.pollEvent();
    switch (event.type) {
      case term::EventType::key: {
        if (event.mod & term::modAlt) break;
        if (event.key == term::keyCtrlZ) suspend(t, stopProcess);
        const ScreenIndex next = current->handleKeyEvent(event);
        if (next >= ScreenIndex::exit) return LoopEnd::leaveFile;
        if (next == ScreenIndex::opened) {
          // The new screen is held in s before opened lets go of the old one, which may be the
          // very screen being asked. Null keeps the one already shown.
          if (std::unique_ptr<Screen> s = current->takeOpenedScreen()) opened = std::move(s);
          current = opened ? opened.get() : browser.get();
        } else {
          opened.reset();
          current = next == ScreenIndex::about ? static_cast<Screen*>(&about) : browser.get();
        }
        stale = true;
        break;
      }
      case term::EventType::paste:
        current->handlePasteEvent(event);
        stale = true;
        break;
      case term::EventType::mouse:
        if (current->handleMouseEvent(event)) stale = true;
        break;
      case term::EventType::resize:
        stale = true;
        break;
      case term::EventType::closed:
        return LoopEnd::terminalLost;
      default:
        break;
    }
    // With input still queued, a redraw 40 ms after the last one is put off and stale stays set;
    // from 100 ms on it happens anyway. Putting it off cannot strand it, since an event is waiting
    // for pollEvent.
    if (stale && (!t.eventPending() || Clock::now() - drawn >= kBusyRedraw)) {
      layoutAndDrawScreen(t, *current, style);
      drawn = Clock::now();
      stale = false;
    }
  }
}
