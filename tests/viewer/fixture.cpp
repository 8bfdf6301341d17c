/*
 * Drives a ViewerScreen directly, with no main loop: input goes straight to the screen's handlers,
 * a full redraw follows, and pending work advances only in settle().
 */
#include "tests/viewer/fixture.h"

namespace viewer_test {

Viewer::Viewer(std::string value, int width, int height, std::string searchText)
    : term_(width, height), tree_(std::make_shared<Tree>()) {
  auto bucket = std::make_unique<Bucket>();
  bucket->setName("b");
  // The move leaves bucket null, so the pair is added through the returned reference.
  Bucket& b = tree_->addBucket(std::move(bucket));
  const Pair& pair = b.addPair("k", value);
  screen_ = std::make_unique<viewer::ViewerScreen>(term_, tree_, pair, "dunskip: x.vorp",
                                                   std::move(searchText));
  redraw();
}

void Viewer::redraw() { layoutAndDrawScreen(term_, *screen_, defaultStyle()); }

ScreenIndex Viewer::press(const term::Event& e) {
  // The screen index is only handed back; the fixture never switches screens.
  const ScreenIndex next = screen_->handleKeyEvent(e);
  redraw();
  return next;
}

bool Viewer::mouse(term::MouseButton button) {
  const bool used =
      screen_->handleMouseEvent(term::mouseEvent(button, term::MouseAction::press, 5, 5));
  redraw();
  return used;
}

void Viewer::settle() {
  while (screen_->hasPendingWork()) {
    screen_->doPendingWork();
    redraw();
  }
}

void Viewer::find(const std::string& text) {
  ch(U'/');
  key(term::keyCtrlU);  // the dialog holds the last text searched for
  // One key per byte, so text must be ASCII; the cast stops sign extension.
  for (char c : text) ch(static_cast<unsigned char>(c));
  key(term::keyEnter);
  settle();
}

std::string Viewer::trimmed(int y) const {
  std::string row = term_.row(y);
  // For an all-blank row, npos + 1 wraps to 0 and everything is erased.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

}  // namespace viewer_test
