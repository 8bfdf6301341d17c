#include "shell/mainloop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "term/memory_terminal.h"
#include "widgets/util.h"

namespace {

using term::MemoryTerminal;

// Stands in for a screen a key opens: it shows its keys, logs pastes, stays until 'x' and
// logs its end.
class FakeOpened : public Screen {
 public:
  FakeOpened(term::Terminal& t, std::vector<std::string>& log) : term_(t), log_(log) {}
  ~FakeOpened() override { log_.push_back("opened gone"); }
  void drawScreen(Style style) override {
    widgets::DrawStringAtPoint(term_, "opened keys=" + std::to_string(keys_), 0, 0, style.defaultFg,
                               style.defaultBg);
  }
  ScreenIndex handleKeyEvent(const term::Event& e) override {
    ++keys_;
    return e.ch == 'x' ? ScreenIndex::browser : ScreenIndex::opened;
  }
  void performLayout() override {}
  void handlePasteEvent(const term::Event& e) override { log_.push_back("opened paste " + e.text); }

 private:
  term::Terminal& term_;
  std::vector<std::string>& log_;
  int keys_ = 0;
};

class FakeBrowser;

// Slices of the browser's work left for later.
class FakeWork : public Job {
 public:
  explicit FakeWork(FakeBrowser& b) : browser_(b) {}
  JobKind kind() const override { return JobKind::settling; }
  bool step(Clock::time_point) override;

 private:
  FakeBrowser& browser_;
};

// Stands in for the browser: '?' asks for the About screen, 'q' to leave, 'o' opens a
// screen of its own; it shows how many keys it has seen and the size it was drawn at.
class FakeBrowser : public Screen {
 public:
  FakeBrowser(term::Terminal& t, std::vector<std::string>& log, int* pending = nullptr)
      : term_(t), log_(log), pending_(pending) {}

  void drawScreen(Style style) override {
    log_.push_back("draw");
    const term::Size s = term_.size();
    widgets::DrawStringAtPoint(term_,
                               "browser keys=" + std::to_string(keys_) + " size=" +
                                   std::to_string(s.width) + "x" + std::to_string(s.height),
                               0, 0, style.defaultFg, style.defaultBg);
  }
  ScreenIndex handleKeyEvent(const term::Event& e) override {
    ++keys_;
    log_.push_back("key " + std::to_string(e.key) + "/" + std::to_string(e.ch));
    if (e.ch == 'x' && taskOnX) task_ = taskOnX();
    if (e.ch == '?') return ScreenIndex::about;
    if (e.ch == 'q') return ScreenIndex::exit;
    if (e.ch == 'Q') return static_cast<ScreenIndex>(7);
    if (e.ch == 'o') {
      opened_ = std::make_unique<FakeOpened>(term_, log_);
      return ScreenIndex::opened;
    }
    return ScreenIndex::browser;
  }
  std::unique_ptr<Screen> takeOpenedScreen() override { return std::move(opened_); }
  void performLayout() override { log_.push_back("layout"); }
  void handlePasteEvent(const term::Event& e) override { log_.push_back("paste " + e.text); }
  // Takes presses of the left button only.
  bool handleMouseEvent(const term::Event& e) override {
    log_.push_back("mouse " + std::to_string(e.x) + "," + std::to_string(e.y));
    return e.button == term::MouseButton::left && e.action == term::MouseAction::press;
  }
  // The work left, as settling work: one slice a step.
  std::unique_ptr<Job> takeJob() override {
    if (task_) return std::move(task_);
    if (!pending_ || *pending_ == 0) return nullptr;
    return std::make_unique<FakeWork>(*this);
  }
  void showProgress(const std::string& text) override { log_.push_back("progress " + text); }
  // Makes the task that 'x' starts.
  std::function<std::unique_ptr<Job>()> taskOnX;
  std::function<void(int)> onWork;  // after each slice, with the slices left
  // One slice; true when none is left.
  bool workSlice() {
    --*pending_;
    log_.push_back("work");
    if (onWork) onWork(*pending_);
    return *pending_ == 0;
  }

 private:
  term::Terminal& term_;
  std::vector<std::string>& log_;
  int* pending_;  // slices of work left for later
  std::unique_ptr<Job> task_;  // the task 'x' started, until the loop takes it
  int keys_ = 0;
  std::unique_ptr<Screen> opened_;
};

bool FakeWork::step(Clock::time_point) { return browser_.workSlice(); }

class MainLoopTest : public ::testing::Test {
 protected:
  MainLoopTest() : t(40, 12) { (void)t.init(); }

  LoopEnd run() {
    return mainLoop(t, defaultStyle(), [this](term::Terminal& term) {
      ++browsersMade;
      auto b = std::make_unique<FakeBrowser>(term, log, &pendingSlices);
      b->onWork = onWork;
      return b;
    }, [this] {
      stoppedWhileRestored.push_back(!t.initialised());
    });
  }
  const std::string& lastFlushRow(int y) const { return t.flushes().back()[y]; }

  MemoryTerminal t;
  std::vector<std::string> log;
  std::vector<bool> stoppedWhileRestored;
  int browsersMade = 0;
  int pendingSlices = 0;  // work the browser has left for later
  std::function<void(int)> onWork;
};

TEST_F(MainLoopTest, DrawsOnceThenLeavesWithoutRedraw) {
  t.pushText("q");
  run();
  EXPECT_EQ(log, (std::vector<std::string>{"layout", "draw", "key 0/113"}));
  ASSERT_EQ(t.flushes().size(), 1u);
  EXPECT_EQ(lastFlushRow(0).substr(0, 20), "browser keys=0 size=");
  // Any index from ScreenIndex::exit up leaves.
  t.pushText("Q");
  run();
  EXPECT_EQ(t.flushes().size(), 2u);
  EXPECT_EQ(t.pendingEvents(), 0u);
}

TEST_F(MainLoopTest, EveryKeyRedrawsOnAClearedBackground) {
  t.pushText("ab");
  t.pushText("q");
  run();
  ASSERT_EQ(t.flushes().size(), 3u);
  EXPECT_EQ(lastFlushRow(0), "browser keys=2 size=40x12               ");
  // drawBackground: blanks, default foreground, the style's background.
  EXPECT_EQ(t.cell(39, 11), (term::Cell{U' ', term::colorDefault, defaultStyle().defaultBg}));
}

TEST_F(MainLoopTest, ResizeRedrawsAtTheNewSizeWithoutAKey) {
  t.resize(50, 5);
  t.pushText("q");
  run();
  ASSERT_EQ(t.flushes().size(), 2u);
  EXPECT_EQ(t.flushes()[1].size(), 5u);
  EXPECT_EQ(lastFlushRow(0).substr(0, 25), "browser keys=0 size=50x5 ");
}

TEST_F(MainLoopTest, NonKeyNonResizeEventsAreIgnored) {
  for (term::EventType type : {term::EventType::mouse, term::EventType::error, term::EventType::interrupt,
                               static_cast<term::EventType>(9)})
    t.push(term::Event{type, 0, term::keyEnter, 'x', 0, 0, {}});
  t.pushText("q");
  run();
  EXPECT_EQ(t.flushes().size(), 1u);
  EXPECT_EQ(log.back(), "key 0/113");
  EXPECT_EQ(std::count(log.begin(), log.end(), "draw"), 1);
}

TEST_F(MainLoopTest, MouseEventsGoToTheScreenWhichIsDrawnWhenItUsedOne) {
  t.push(term::mouseEvent(term::MouseButton::right, term::MouseAction::press, 3, 4));
  t.pushText("x");  // a key between: each event is drawn after on its own
  t.push(term::mouseEvent(term::MouseButton::left, term::MouseAction::press, 5, 6));
  t.pushText("q");
  run();
  EXPECT_EQ(std::count(log.begin(), log.end(), "mouse 3,4"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "mouse 5,6"), 1);
  // Drawn at the start, after the key and after the click it used, not after the other.
  EXPECT_EQ(t.flushes().size(), 3u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "draw"), 3);
  EXPECT_EQ(log.back(), "key 0/113");
}

TEST_F(MainLoopTest, AboutScreenComesAndGoesAndFollowsResizes) {
  t.pushText("?");
  t.resize(80, 24);
  t.pushText("q");  // on the About screen: back to the browser, not out
  t.pushText("q");
  run();
  ASSERT_EQ(t.flushes().size(), 4u);
  const auto& about = t.flushes()[1];
  EXPECT_EQ(about[11].find("Press any key to return to browser"), 3u);  // (40 - 34) / 2
  const auto& resized = t.flushes()[2];
  ASSERT_EQ(resized.size(), 24u);
  EXPECT_EQ(resized[23].find("Press any key to return to browser"), 23u);
  EXPECT_EQ(lastFlushRow(0).substr(0, 26), "browser keys=1 size=80x24 ");
  // The About screen swallowed its key: the browser saw '?' and the last 'q' only.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& s) { return s.starts_with("key"); }),
            2);
}

TEST_F(MainLoopTest, AnOpenedScreenTakesKeysAndPastesUntilItReturns) {
  t.pushText("o");
  t.pushText("ab");
  t.pushPaste("p");
  t.pushText("x");  // back to the browser, the opened screen gone
  t.pushText("a");
  t.pushText("oq");  // 'q' on the opened screen stays there
  t.pushText("x");
  t.pushText("q");
  run();
  const auto& f = t.flushes();
  ASSERT_EQ(f.size(), 10u);
  EXPECT_EQ(f[1][0].substr(0, 14), "opened keys=0 ");
  EXPECT_EQ(f[3][0].substr(0, 14), "opened keys=2 ");
  EXPECT_EQ(f[5][0].substr(0, 15), "browser keys=1 ");
  EXPECT_EQ(f[8][0].substr(0, 14), "opened keys=1 ");
  EXPECT_EQ(std::count(log.begin(), log.end(), "opened paste p"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "opened gone"), 2);
  // The browser saw o, a, o and the last q only.
  EXPECT_EQ(lastFlushRow(0).substr(0, 15), "browser keys=3 ");
}

TEST_F(MainLoopTest, CtrlZSuspendsWithTheTerminalRestoredThenGoesToTheScreen) {
  t.pushKey(term::keyCtrlZ);
  t.pushText("?");
  t.pushKey(term::keyCtrlZ);  // on the About screen: also back to the browser
  t.pushText("q");
  run();
  EXPECT_EQ(stoppedWhileRestored, (std::vector<bool>{true, true}));
  EXPECT_TRUE(t.initialised());
  EXPECT_EQ(t.initCount(), 3);
  EXPECT_EQ(t.restoreCount(), 2);
  ASSERT_EQ(t.flushes().size(), 4u);
  EXPECT_EQ(lastFlushRow(0).substr(0, 15), "browser keys=2 ");
  EXPECT_EQ(log[2], "key 26/0");
}

TEST_F(MainLoopTest, EachRunMakesAFreshBrowser) {
  t.pushText("aq");
  run();
  t.pushText("q");
  run();
  EXPECT_EQ(browsersMade, 2);
  EXPECT_EQ(lastFlushRow(0).substr(0, 15), "browser keys=0 ");
}

TEST_F(MainLoopTest, InputThatArrivesTogetherIsHandledBeforeOneRedraw) {
  t.pushInput("abc\x1b[A");  // one read: three characters and an arrow
  t.pushText("x");
  t.pushText("q");
  run();
  EXPECT_EQ(std::count(log.begin(), log.end(), "draw"), 3);  // the start, the burst, x
  ASSERT_EQ(t.flushes().size(), 3u);
  EXPECT_EQ(t.flushes()[1][0].substr(0, 15), "browser keys=4 ");
}

TEST_F(MainLoopTest, WorkLeftForLaterRunsASliceAtATimeWhileNoInputWaits) {
  // Slices run until input waits (or a settling slice's time is up), then the screen is
  // drawn; input that arrives during the work is handled first (keys that arrive together
  // are not split by work), then the work goes on to its end, which is drawn.
  pendingSlices = 3;
  onWork = [this](int left) {
    if (left == 2) t.pushInput("ab");
    if (left == 0) t.pushText("q");
  };
  run();
  EXPECT_EQ(log, (std::vector<std::string>{"layout", "draw", "work", "layout", "draw", "key 0/97",
                                           "key 0/98", "layout", "draw", "work", "work", "layout",
                                           "draw", "key 0/113"}));
  EXPECT_EQ(pendingSlices, 0);
}

// A task that needs steps left: each logs, Esc stops it (or, one that cannot stop, not).
class FakeTask : public Job {
 public:
  FakeTask(std::vector<std::string>& log, int steps, bool stops)
      : log_(log), steps_(steps), stops_(stops) {}
  bool step(Clock::time_point) override {
    log_.push_back("task step");
    return --steps_ == 0;
  }
  std::string progress() const override { return std::to_string(steps_) + " left"; }
  bool cancel() override {
    log_.push_back(stops_ ? "task stopped" : "task goes on");
    return stops_;
  }
  ~FakeTask() override { log_.push_back("task gone"); }

 private:
  std::vector<std::string>& log_;
  int steps_;
  bool stops_;
};

TEST_F(MainLoopTest, KeysStayLiveDuringATaskAndEscIsItsOwn) {
  for (const bool stops : {true, false}) {
    SCOPED_TRACE(stops ? "a task that stops" : "one that cannot");
    log.clear();
    onWork = nullptr;
    // 'x' starts a task of a thousand steps; 'a' and Esc come while it runs (each key
    // arrives once the screen was drawn), 'q' leaves.
    t.pushText("x");
    t.pushText("a");
    t.pushKey(term::keyEsc);
    t.pushText("q");
    mainLoop(t, defaultStyle(), [&](term::Terminal& term) {
      auto b = std::make_unique<FakeBrowser>(term, log, &pendingSlices);
      b->taskOnX = [&] { return std::make_unique<FakeTask>(log, 1000, stops); };
      return b;
    });
    auto at = [&](const std::string& s) {
      return std::find(log.begin(), log.end(), s) - log.begin();
    };
    EXPECT_LT(at("key 0/97"), at("key 0/113"));                    // 'a' reached the browser
    EXPECT_EQ(std::count(log.begin(), log.end(), "key 27/0"), 0);  // Esc did not
    EXPECT_LT(at(stops ? "task stopped" : "task goes on"), at("key 0/113"));
    if (stops) {
      EXPECT_LT(at("task gone"), at("key 0/113"));
    } else {
      // One that cannot stop runs to its end before the loop ends.
      EXPECT_EQ(std::count(log.begin(), log.end(), "task step"), 1000);
      EXPECT_EQ(log.back(), "task gone");
    }
  }
}

TEST_F(MainLoopTest, APasteGoesToTheScreenAsOneEvent) {
  t.pushPaste("first line\nDy");
  t.pushText("q");
  run();
  EXPECT_EQ(std::count(log.begin(), log.end(), "paste first line\nDy"), 1);
  EXPECT_EQ(t.flushes().size(), 2u);
  EXPECT_EQ(lastFlushRow(0).substr(0, 15), "browser keys=0 ");
}

TEST_F(MainLoopTest, AltKeysHaveNoBinding) {
  t.pushInput("\x1bq");  // Alt+q is not q
  t.pushInput("\x1b[1;3D");
  t.pushText("q");
  run();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& s) { return s.starts_with("key"); }), 1);
  EXPECT_EQ(t.flushes().size(), 1u);
}

TEST_F(MainLoopTest, ALostTerminalEndsTheLoop) {
  t.pushText("a");
  t.push(term::closedEvent());
  EXPECT_EQ(run(), LoopEnd::terminalLost);
  EXPECT_EQ(t.pendingEvents(), 0u);
  t.pushText("q");
  EXPECT_EQ(run(), LoopEnd::leaveFile);
}

TEST(LayoutAndDrawScreen, LayoutBackgroundDrawFlushInThatOrder) {
  MemoryTerminal t(10, 2);
  widgets::FillWithChar(t, U'x', 0, 0, 9, 1, 5, 5);
  std::vector<std::string> log;
  FakeBrowser screen(t, log);
  Style style = defaultStyle();
  style.defaultBg = 7;
  layoutAndDrawScreen(t, screen, style);
  EXPECT_EQ(log, (std::vector<std::string>{"layout", "draw"}));
  ASSERT_EQ(t.flushes().size(), 1u);
  EXPECT_EQ(t.flushes()[0][1], std::string(10, ' '));
  EXPECT_EQ(t.cell(5, 1), (term::Cell{U' ', 0, 7}));
}

}  // namespace
