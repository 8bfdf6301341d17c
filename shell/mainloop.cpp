#include "shell/mainloop.h"

#include <signal.h>
#include <unistd.h>

#include <array>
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
  AboutScreen about(t);
  const std::array<Screen*, 2> screens{browser.get(), &about};
  Screen* current = screens[BrowserScreenIndex];
  layoutAndDrawScreen(t, *current, style);
  Clock::time_point drawn = Clock::now();

  for (bool stale = false;;) {
    const term::Event event = t.pollEvent();
    switch (event.type) {
      case term::EventType::key: {
        if (event.mod & term::modAlt) break;
        if (event.key == term::keyCtrlZ) suspend(t, stopProcess);
        const int index = current->handleKeyEvent(event);
        if (index >= ExitScreenIndex) return LoopEnd::leaveFile;
        // Handlers return only the three indexes; a negative one would be a screen's fault.
        current = screens[index < 0 ? BrowserScreenIndex : index];
        stale = true;
        break;
      }
      case term::EventType::paste:
        current->handlePasteEvent(event);
        stale = true;
        break;
      case term::EventType::resize:
        stale = true;
        break;
      case term::EventType::closed:
        return LoopEnd::terminalLost;
      default:
        break;
    }
    if (stale && (!t.eventPending() || Clock::now() - drawn >= kBusyRedraw)) {
      layoutAndDrawScreen(t, *current, style);
      drawn = Clock::now();
      stale = false;
    }
  }
}
