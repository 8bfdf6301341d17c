// The event loop of one database file: a fresh browser and About screen per run, one
// full redraw per handled key or resize, Ctrl+Z suspends the process.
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

// Runs until a screen returns ExitScreenIndex or above. stopProcess is replaceable so
// that tests can suspend without stopping.
void mainLoop(term::Terminal& t, Style style, const BrowserFactory& makeBrowser,
              const StopProcess& stopProcess = stopOwnProcess);
