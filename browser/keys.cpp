// Browser state: routing by mode, the browse key table, messages and reload.
#include <functional>

#include "base/path.h"
#include "browser/screen.h"

namespace {

constexpr std::chrono::nanoseconds kMessageTimeout = std::chrono::seconds(2);

}  // namespace

std::string joinPath(const Path& path, std::string_view sep) { return base::joinPath(path, sep); }

bool comparePaths(const Path& a, const Path& b) { return joinPath(a) == joinPath(b); }

BrowserScreen::BrowserScreen(term::Terminal& t, Session* session, std::string filename)
    : session_(session), term_(t), filename_(std::move(filename)) {
  findTallBuckets();
}

BrowserScreen::~BrowserScreen() = default;

void BrowserScreen::findTallBuckets() {
  tallBuckets_.clear();
  tallTree_ = nullptr;
  if (!session_) return;
  tallBuckets_ = tree().tallBuckets();
  tallTree_ = &tree();
  tallGeneration_ = tree().generation();
}

void BrowserScreen::updateTallBuckets() {
  if (tallTree_ != &tree() || tallGeneration_ != tree().generation()) findTallBuckets();
}

int BrowserScreen::handleKeyEvent(const term::Event& event) {
  if (mode == 0) mode = modeBrowse;
  if (mode == modeBrowse) return handleBrowseKeyEvent(event);
  if (mode & modeChange) return handleInputKeyEvent(event);
  if (mode & modeInsert) return handleInsertKeyEvent(event);
  if (mode == modeDelete) return handleDeleteKeyEvent(event);
  if (mode & modeExport) return handleExportKeyEvent(event);
  return BrowserScreenIndex;
}

void BrowserScreen::handlePasteEvent(const term::Event& event) {
  const bool textDialog = mode & (modeChange | modeInsert | modeExport);
  if (textDialog && inputModal)
    inputModal->HandleEvent(event);
  else
    setMessage(pasteIgnoredMessage);
}

int BrowserScreen::handleBrowseKeyEvent(const term::Event& event) {
  const char32_t ch = static_cast<char32_t>(event.ch);
  const term::Key key = event.key;
  if (ch == U'?') return AboutScreenIndex;
  if (ch == U'q' || key == term::keyEsc || key == term::keyCtrlC) return ExitScreenIndex;
  if (!session_) return BrowserScreenIndex;  // without a model only help and leaving work

  if (ch == U'g') {
    currentPath = tree().getNextVisiblePath({});
  } else if (ch == U'G') {
    currentPath = tree().getPrevVisiblePath({});
  } else if (key == term::keyCtrlR) {
    refreshDatabase();
  } else if (key == term::keyCtrlF) {
    jumpCursorDown(height() / 2);
  } else if (key == term::keyCtrlB) {
    jumpCursorUp(height() / 2);
  } else if (ch == U'j' || key == term::keyArrowDown) {
    moveCursorDown();
  } else if (ch == U'k' || key == term::keyArrowUp) {
    moveCursorUp();
  } else if (ch == U'p') {
    startInsertItem(typePair);
  } else if (ch == U'P') {
    startInsertItemAtParent(typePair);
  } else if (ch == U'b') {
    startInsertItem(typeBucket);
  } else if (ch == U'B') {
    startInsertItemAtParent(typeBucket);
  } else if (ch == U'e') {
    auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
    if (bucket)
      setMessage("Cannot edit a bucket, did you mean to (r)ename?");
    else if (pair)
      startEditItem();
  } else if (ch == U'r') {
    startRenameItem();
  } else if (key == term::keyEnter) {
    openOrEditItem(false);
  } else if (ch == U'l' || key == term::keyArrowRight) {
    openOrEditItem(true);
  } else if (ch == U'h' || key == term::keyArrowLeft) {
    closeBucketOrGoToParent();
  } else if (ch == U'D') {
    startDeleteItem();
  } else if (ch == U'x') {
    startExportValue();
  } else if (ch == U'X') {
    startExportJSON();
  }
  return BrowserScreenIndex;
}

void BrowserScreen::openOrEditItem(bool complain) {
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (bucket)
    tree().toggleOpenBucket(currentPath);
  else if (pair)
    startEditItem();
  else if (complain)
    setMessage("Not sure what to do here...");
}

void BrowserScreen::closeBucketOrGoToParent() {
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (!err && bucket && bucket->expanded()) {
    tree().closeBucket(currentPath);
    return;
  }
  if (currentPath.size() > 1) {
    Path parentPath(currentPath.begin(), currentPath.end() - 1);
    auto [parent, perr] = tree().getBucketFromPath(parentPath);
    if (perr) return;
    Path p = parent->GetPath();
    tree().closeBucket(p);
    currentPath = std::move(p);
    return;
  }
  tree().closeBucket(currentPath);
}

void BrowserScreen::setMessage(std::string msg) { setMessageWithTimeout(std::move(msg), kMessageTimeout); }

void BrowserScreen::setMessageWithTimeout(std::string msg, std::chrono::nanoseconds timeout) {
  message = std::move(msg);
  messageTime = std::chrono::steady_clock::now();
  messageTimeout = timeout;
}

void BrowserScreen::clearMessage() {
  message.clear();
  messageTimeout = std::chrono::nanoseconds(-1);
}

void BrowserScreen::refreshDatabase() {
  if (!session_) return;
  session_->reload();
  findTallBuckets();
}
