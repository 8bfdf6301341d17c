// Cursor movement and the scrolling rule. The cursor is a path; the scroll offset follows
// from it and the pane's height (the cursor's spot may sit at most two thirds down the pane).
#include <algorithm>

#include "browser/screen.h"

bool BrowserScreen::moveCursorDown() {
  Path next = tree().getNextVisiblePath(state_.cursor);
  if (next.empty()) return false;
  state_.cursor = std::move(next);
  return true;
}

bool BrowserScreen::moveCursorUp() {
  Path prev = tree().getPrevVisiblePath(state_.cursor);
  if (prev.empty()) return false;
  state_.cursor = std::move(prev);
  return true;
}

namespace {

// The row a jump starts from: the cursor's own row, or, when the cursor is not visible
// (its bucket was closed or it is gone), the deepest visible row on its way.
size_t jumpStart(const Tree& db, const Path& cursor) {
  if (auto own = db.visibleIndexOf(cursor)) return *own;
  return db.lastRelatedVisibleIndex(cursor).value_or(0);
}

}  // namespace

bool BrowserScreen::jumpCursorDown(int distance) {
  const size_t rows = tree().visibleRowCount();
  if (rows == 0) return true;
  const size_t from = jumpStart(tree(), state_.cursor);
  const size_t step = static_cast<size_t>(std::max(distance, 0));
  state_.cursor = tree().visiblePathAt(std::min(from + std::min(step, rows), rows - 1));
  return true;
}

bool BrowserScreen::jumpCursorUp(int distance) {
  const size_t rows = tree().visibleRowCount();
  if (rows == 0) return true;
  const size_t from = std::min(jumpStart(tree(), state_.cursor), rows - 1);
  const size_t step = static_cast<size_t>(std::max(distance, 0));
  state_.cursor = tree().visiblePathAt(from > step ? from - step : 0);
  return true;
}

