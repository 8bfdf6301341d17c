// A tiny program over the real terminal for the tmux test: a screen that echoes the last
// key event, the grid size and the last mouse event, the About screen on '?', 'q' to leave,
// '!' to stop through the fatal-stop routine. Prints one line after the terminal is
// restored. With -nomouse the terminal reports no mouse events.
#include <cstdio>
#include <memory>
#include <string>

#include "browser/browse_keys.h"
#include "browser/screen.h"
#include "shell/mainloop.h"
#include "term/curses_terminal.h"
#include "vorp/fatal.h"
#include "widgets/util.h"

namespace {

class EchoScreen : public Screen {
 public:
  explicit EchoScreen(term::Terminal& t) : term_(t) {}

  void drawScreen(Style style) override {
    ++draws_;
    const term::Size s = term_.size();
    char line[160];
    std::snprintf(line, sizeof line,
                  "key=0x%04X ch=%d keys=%d draws=%d size=%dx%d mouse=%d:%d@%d,%d", last_.key,
                  last_.ch, keys_, draws_, s.width, s.height, static_cast<int>(mouse_.button),
                  static_cast<int>(mouse_.action), mouse_.x, mouse_.y);
    widgets::DrawStringAtPoint(term_, "term demo: é → ✓", 0, 0, style.titleFg, style.titleBg);
    widgets::DrawStringAtPoint(term_, line, 0, 1, style.defaultFg, style.defaultBg);
    widgets::DrawBorder(term_, 0, 2, s.width - 1, s.height - 1, style.defaultFg, style.defaultBg);
  }
  ScreenIndex handleKeyEvent(const term::Event& e) override {
    last_ = e;
    ++keys_;
    if (e.ch == '!') vorp::fatal("term demo: fatal stop");
    if (e.ch == '?') return ScreenIndex::about;
    if (e.ch == 'q') return ScreenIndex::exit;
    return ScreenIndex::browser;
  }
  bool handleMouseEvent(const term::Event& e) override {
    mouse_ = e;
    return true;
  }
  void performLayout() override {}
  // The program's own help, so that the About screen shows what it shows there.
  std::vector<HelpLine> keyHelp() const override { return browserKeyHelp(); }

 private:
  term::Terminal& term_;
  term::Event last_;
  term::Event mouse_;
  int keys_ = 0;
  int draws_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  term::CursesTerminal t({.mouse = !(argc > 1 && std::string(argv[1]) == "-nomouse")});
  vorp::setFatalCleanup(term::CursesTerminal::restoreActive);
  if (const vorp::Error err = t.init()) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 2;
  }
  t.setOutput256();
  mainLoop(t, defaultStyle(), [](term::Terminal& term) { return std::make_unique<EchoScreen>(term); });
  t.restore();
  std::printf("term demo: restored\n");
  return 0;
}
