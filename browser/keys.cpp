// Browser state: routing by mode, the browse key table, messages and reload.
#include <functional>

#include "base/path.h"
#include "browser/screen.h"
#include "term/osc52.h"

namespace {

constexpr std::chrono::nanoseconds kMessageTimeout = std::chrono::seconds(2);

}  // namespace

std::string joinPath(const Path& path, std::string_view sep) { return base::joinPath(path, sep); }

bool comparePaths(const Path& a, const Path& b) { return joinPath(a) == joinPath(b); }

BrowserScreen::BrowserScreen(term::Terminal& t, Session* session, std::string filename, FileAccess access)
    : session_(session), term_(t), filename_(std::move(filename)), access_(std::move(access)) {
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

ScreenIndex BrowserScreen::handleKeyEvent(const term::Event& event) {
  if (mode == BrowserMode::unset) mode = BrowserMode::browse;
  if (mode == BrowserMode::browse) return handleBrowseKeyEvent(event);
  if (changesItem(mode)) return handleInputKeyEvent(event);
  if (insertsItem(mode)) return handleInsertKeyEvent(event);
  if (mode == BrowserMode::confirmDelete) return handleDeleteKeyEvent(event);
  if (exportsItem(mode)) return handleExportKeyEvent(event);
  if (mode == BrowserMode::find) return handleFindKeyEvent(event);
  if (mode == BrowserMode::goTo) return handleGoToKeyEvent(event);
  return ScreenIndex::browser;
}

void BrowserScreen::handlePasteEvent(const term::Event& event) {
  const bool textDialog = takesText(mode);
  if (textDialog && inputModal)
    inputModal->HandleEvent(event);
  else
    setMessage(pasteIgnoredMessage);
}

ScreenIndex BrowserScreen::handleBrowseKeyEvent(const term::Event& event) {
  const char32_t ch = static_cast<char32_t>(event.ch);
  const term::Key key = event.key;
  if (ch == U'?') return ScreenIndex::about;
  if (ch == U'q' || key == term::keyEsc || key == term::keyCtrlC) return ScreenIndex::exit;
  if (!session_) return ScreenIndex::browser;  // without a model only help and leaving work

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
    startInsertItem(ItemType::pair);
  } else if (ch == U'P') {
    startInsertItemAtParent(ItemType::pair);
  } else if (ch == U'b') {
    startInsertItem(ItemType::bucket);
  } else if (ch == U'B') {
    startInsertItemAtParent(ItemType::bucket);
  } else if (ch == U'e' || ch == U'E') {
    auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
    if (bucket)
      setMessage("Cannot edit a bucket, did you mean to (r)ename?");
    else if (pair && ch == U'e')
      startEditItem();
    else if (pair)
      editItemInEditor();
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
  } else if (ch == U'v') {
    toggleHexView();
  } else if (ch == U'y' || ch == U'Y') {
    copyItem(ch == U'Y');
  } else if (ch == U'/') {
    startFind();
  } else if (ch == U'n' || ch == U'N') {
    if (searchText.empty())
      startFind();
    else
      findNext(ch == U'n' ? SearchDirection::Forward : SearchDirection::Backward);
  } else if (ch == U':') {
    startGoTo();
  }
  return ScreenIndex::browser;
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

void BrowserScreen::toggleHexView() {
  if (!wide()) {
    setMessage("Hex view needs more than 80 columns");
    return;
  }
  hexView_ = !hexView_;
}

void BrowserScreen::copyItem(bool path) {
  auto [bucket, pair, err] = tree().getGenericFromPath(currentPath);
  if (err) return;
  const bool value = pair && !path;
  const std::string joined = value ? std::string() : joinPath(currentPath);
  const std::string_view bytes = value ? pair->val() : std::string_view(joined);
  if (bytes.size() > term::clipboardLimit) {
    setMessage("Not copied: " + std::to_string(bytes.size()) + " bytes is more than terminals take (" +
               std::to_string(term::clipboardLimit) + ")");
    return;
  }
  if (const std::optional<std::string> e = term_.setClipboard(bytes)) {
    setMessage("Not copied: " + *e);
    return;
  }
  setMessage("Copied " + std::to_string(bytes.size()) + " bytes");
}

bool BrowserScreen::refuseChange() {
  if (!access_.readOnly) return false;
  setMessage("Read-only: " + filename_ + " " + access_.reason);
  return true;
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
