// The event loop of one database file: a fresh browser and About screen per run, a full
// redraw after the keys, pastes and resizes that arrived together have all been handled,
// Ctrl+Z suspends the process.
#pragma once

#include <functional>
#include <memory>

#include "shell/screen.h"
#include "shell/style.h"
#include "term/terminal.h"

// Makes the browser screen of one run. Start-up binds the tree model of the file (or
// none) into it, so the loop itself never sees the model:
//   mainLoop(terminal, style, [&](term::Terminal& t) {
//     return std::make_unique<BrowserScreen>(t, model); });
using BrowserFactory = std::function<std::unique_ptr<Screen>(term::Terminal&)>;

// Stops the process until it is continued (the terminal is restored around it).
using StopProcess = std::function<void()>;

// Sends the stop signal to the own process; returns once the process is continued.
void stopOwnProcess();

// Why the loop ended.
enum class LoopEnd {
  leaveFile,     // a screen returned ScreenIndex::exit or above
  terminalLost,  // the terminal is gone: nothing more can be shown or typed
};

// Runs until a screen returns ScreenIndex::exit or above, or the terminal is gone. Key events
// with modAlt have no binding and are dropped. A screen that a key opened (ScreenIndex::opened)
// is shown until it returns another index, then destroyed. The jobs screens hand over run a
// step at a time while no input waits (shell/job_runner.h); an Esc while a task of the shown
// screen runs is the task's; a job that cannot stop is finished before the loop ends.
// stopProcess is replaceable so that tests can suspend without stopping.
LoopEnd mainLoop(term::Terminal& t, Style style, const BrowserFactory& makeBrowser,
                 const StopProcess& stopProcess = stopOwnProcess);
