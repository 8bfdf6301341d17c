// The interface of a screen, the indexes that select the next one, and the full redraw.
// A screen keeps a reference to the terminal it draws into (it needs the size for layout
// and for key handling as well as for drawing).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/job.h"
#include "shell/key_help.h"
#include "shell/style.h"
#include "term/terminal.h"

// The screen to show next, as a key handler returns it; exit and above leave the current
// file. opened shows the screen the key opened, which the current screen hands over
// (Screen::takeOpenedScreen), or keeps showing it; it lasts until it returns another index.
enum class ScreenIndex : int {
  opened = -1,
  browser = 0,
  about = 1,
  exit = 2,
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Draws the whole screen into the cell grid (already cleared to the background).
  virtual void drawScreen(Style style) = 0;
  // Reacts to one key event; returns the index of the screen to show next.
  virtual ScreenIndex handleKeyEvent(const term::Event& event) = 0;
  // Recomputes layout before drawing.
  virtual void performLayout() = 0;
  // The job the last key started, or else the settling work the screen has left for what it
  // shows (details still being read); none when there is neither. The main loop asks after
  // every event and whenever no job runs, and runs the job a step at a time while no input
  // waits (shell/job_runner.h); the screen outlives it.
  virtual std::unique_ptr<Job> takeJob() { return nullptr; }
  // The progress of the screen's running job, handed over at a steady pace while it runs.
  virtual void showProgress(const std::string& /*text*/) {}
  // Takes a paste (one event with the whole text); a screen without text fields ignores it.
  virtual void handlePasteEvent(const term::Event& /*event*/) {}
  // Takes a mouse event, which never changes the screen shown; true when the screen used it
  // (it is drawn again). A screen without a use for the mouse ignores it.
  virtual bool handleMouseEvent(const term::Event& /*event*/) { return false; }
  // The keys the screen takes, for the About screen it opens.
  virtual std::vector<HelpLine> keyHelp() const { return {}; }
  // The screen the last key opened (it returned ScreenIndex::opened); none otherwise.
  virtual std::unique_ptr<Screen> takeOpenedScreen() { return nullptr; }
};

// Layout, background, drawScreen, flush (a failed flush is ignored).
void layoutAndDrawScreen(term::Terminal& t, Screen& screen, Style style);

// Every cell blank, foreground the terminal's default, background bg.
void drawBackground(term::Terminal& t, term::Attribute bg);

// The title row at the top of a screen: text centred on row 0, padded on both sides, in
// the title colours.
void drawTitleRow(term::Terminal& t, std::string_view text, Style style);
