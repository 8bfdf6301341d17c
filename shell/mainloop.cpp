#include "shell/mainloop.h"

#include <signal.h>
#include <unistd.h>

#include <array>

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

void mainLoop(term::Terminal& t, Style style, const BrowserFactory& makeBrowser,
              const StopProcess& stopProcess) {
  std::unique_ptr<Screen> browser = makeBrowser(t);
  AboutScreen about(t);
  const std::array<Screen*, 2> screens{browser.get(), &about};
  Screen* current = screens[BrowserScreenIndex];
  layoutAndDrawScreen(t, *current, style);

  for (;;) {
    const term::Event event = t.pollEvent();
    if (event.type == term::eventKey) {
      if (event.key == term::keyCtrlZ) suspend(t, stopProcess);
      const int index = current->handleKeyEvent(event);
      if (index >= ExitScreenIndex) return;
      // Handlers return only the three indexes; a negative one would be a screen's fault.
      current = screens[index < 0 ? BrowserScreenIndex : index];
      layoutAndDrawScreen(t, *current, style);
    } else if (event.type == term::eventResize) {
      layoutAndDrawScreen(t, *current, style);
    }
  }
}
