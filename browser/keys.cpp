// The browse keys' actions (the key table's, browser/browse_keys.cpp): opening and closing,
// editing, the hex view, copying, and the viewer and sizes screens they open.
#include <functional>

#include "base/path.h"
#include "browser/screen.h"
#include "sizes/sizes_screen.h"
#include "viewer/viewer_screen.h"
#include "widgets/clipboard.h"

bool comparePaths(const Path& a, const Path& b) { return joinPath(a) == joinPath(b); }

ScreenIndex BrowserScreen::openSizes() {
  if (!session_) return ScreenIndex::browser;
  Path at = state_.cursor;
  std::optional<std::string> selected;
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (bucket) {
    selected = at.back();
    at.pop_back();
  } else if (pair) {
    at.pop_back();
  } else {
    at.clear();
  }
  auto sizes = std::make_unique<SizesScreen>(term_, *session_, [this](const Path& to) {
    // The bucket last selected there, opened as a find's match is.
    if (!to.empty()) reveal(to);
  });
  sizes->open(std::move(at), selected);
  opened_ = std::move(sizes);
  return ScreenIndex::opened;
}

void BrowserScreen::editKey(bool inEditor) {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (bucket)
    setMessage("Cannot edit a bucket, did you mean to (r)ename?");
  else if (pair && !inEditor)
    startEditItem();
  else if (pair)
    editItemInEditor();
}

void BrowserScreen::findAgain(SearchDirection direction) {
  if (state_.searchText.empty())
    startFind();
  else
    findNext(direction);
}

void BrowserScreen::openOrEditItem(bool complain) {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (bucket)
    (void)tree().toggleOpenBucket(state_.cursor);  // cannot fail: state_.cursor names the bucket just found
  else if (pair)
    startEditItem();
  else if (complain)
    setMessage("Not sure what to do here...");
}

void BrowserScreen::closeBucketOrGoToParent() {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (!err && bucket && bucket->expanded()) {
    (void)tree().closeBucket(state_.cursor);  // cannot fail: state_.cursor names the bucket just found
    return;
  }
  if (state_.cursor.size() > 1) {
    Path parentPath(state_.cursor.begin(), state_.cursor.end() - 1);
    auto [parent, perr] = tree().getBucketFromPath(parentPath);
    if (perr) return;
    Path p = parent->path();
    (void)tree().closeBucket(p);  // cannot fail: p names the bucket just found
    state_.cursor = std::move(p);
    return;
  }
  (void)tree().closeBucket(state_.cursor);  // on no bucket there is nothing to close
}

void BrowserScreen::toggleHexView() {
  if (!wide()) {
    setMessage("Hex view needs more than 80 columns");
    return;
  }
  state_.hexView = !state_.hexView;
}

void BrowserScreen::copyItem(bool path) {
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (err) return;
  const bool value = pair && !path;
  const std::string joined = value ? std::string() : joinPath(state_.cursor);
  const std::string_view bytes = value ? pair->val() : std::string_view(joined);
  setMessage(widgets::copyToClipboard(term_, bytes));
}

ScreenIndex BrowserScreen::openViewer() {
  auto [pair, err] = tree().getPairFromPath(state_.cursor);
  if (!pair) return ScreenIndex::browser;
  // The viewer's find starts with the browser's last search text.
  opened_ = std::make_unique<viewer::ViewerScreen>(term_, session_->tree(), *pair, headerText(),
                                                   state_.searchText);
  return ScreenIndex::opened;
}

void BrowserScreen::clickRow(int x, int y) {
  if (x < 0 || x >= view().treeWidth()) return;  // the separator and the detail pane
  const std::optional<size_t> row = rowAtScreenRow(y);
  if (!row) return;
  Path clicked = tree().visiblePathAt(*row);
  if (!comparePaths(clicked, state_.cursor)) {
    state_.cursor = std::move(clicked);
    return;
  }
  // On the cursor's row: a bucket opens or closes as with Enter; a pair stays as it is.
  if (auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor); bucket) openOrEditItem(false);
}
