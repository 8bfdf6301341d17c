/*
 * Feeds key events straight into a real browser screen and redraws after them, so a caller can
 * time what a user would wait for. open() must come first, since the other calls use the screen it
 * builds. press() handles one key with its redraw, and the editing calls are short key scripts
 * built on it and type().
 */
#include "bench/bigfile_driver.h"

#include <cstdio>
#include <cstdlib>

#include "shell/job_runner.h"
#include "shell/style.h"

namespace bigfile {

// The screen was given a raw pointer to the session, and the session one to the database, so they
// go in that order; handle_ outlives both.
Driver::~Driver() {
  screen_.reset();
  session_.reset();
}

void Driver::open(const std::string& path) {
  auto [h, err] = vorp::DB::Open(path, 0600);
  if (err) {
    std::fprintf(stderr, "opening %s failed: %s\n", path.c_str(), err.message().c_str());
    std::exit(1);
  }
  handle_ = std::move(h);
  session_ = std::make_unique<Session>(handle_.get());
  screen_ = std::make_unique<BrowserScreen>(t_, session_.get(), path);
  redraw();
}

void Driver::settle() {
  // Asked again after each redraw, so work that a redraw leaves behind is done too.
  while (screen_->hasPendingWork()) {
    screen_->doPendingWork();
    redraw();
  }
}

void Driver::redraw() {
  const Style style = defaultStyle();
  drawBackground(t_, style.defaultBg);
  screen_->performLayout();
  screen_->drawScreen(style);
}

void Driver::press(const term::Event& key) {
  screen_->handleKeyEvent(key);
  // A task the key started (an export) runs to its end, as the main loop runs it when no
  // key comes meanwhile; settling work is left to settle().
  if (std::unique_ptr<Job> job = screen_->takeJob(); job && job->kind() == JobKind::task) {
    // Each step gets a fresh deadline; finish() waits until step() returns true and precedes the
    // redraw, which is thus part of the key's measured time.
    while (!job->step(std::chrono::steady_clock::now() + JobRunner::stepTime)) {
    }
    job->finish();
  }
  redraw();
}

size_t Driver::visibleRows() const { return screen_->tree().visibleRowCount(); }
Path Driver::rowAt(size_t i) const { return screen_->tree().visiblePathAt(i); }
void Driver::setCursor(Path p) { screen_->setCursor(std::move(p)); }

void Driver::type(const std::string& text) {
  // Goes round press(), so typed text costs no redraws: editValue() draws twice, createPair()
  // three times. The cast keeps bytes above 127 positive, 0xC3 arriving as 195 and not -61 where
  // char is signed.
  for (char c : text) screen_->handleKeyEvent(term::charEvent(static_cast<unsigned char>(c)));
}

void Driver::editValue(const std::string& text) {
  press(term::charEvent('e'));
  screen_->handleKeyEvent(term::keyEvent(term::keyCtrlU));
  type(text);
  press(enter());
}

void Driver::exportJSON(const std::string& file) {
  press(term::charEvent('X'));
  type(file);
  press(enter());
}

void Driver::createPair(const std::string& key, const std::string& value) {
  press(term::charEvent('p'));
  type(key);
  press(enter());
  type(value);
  press(enter());
}

void Driver::rename(const std::string& name) {
  press(term::charEvent('r'));
  screen_->handleKeyEvent(term::keyEvent(term::keyCtrlU));
  type(name);
  press(enter());
}

void Driver::deleteItem() {
  press(term::charEvent('D'));
  press(term::charEvent('y'));
}

}  // namespace bigfile
