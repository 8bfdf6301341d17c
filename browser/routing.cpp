// The browser screen: a key goes to the open dialog or to the browse key table's action,
// and performLayout settles what the next draw shows.
#include "browser/screen.h"

#include "browser/browse_keys.h"

BrowserScreen::BrowserScreen(term::Terminal& t, Session* session, std::string filename,
                             FileAccess access)
    : session_(session), term_(t), filename_(std::move(filename)), access_(std::move(access)) {}

BrowserScreen::~BrowserScreen() = default;

ScreenIndex BrowserScreen::handleKeyEvent(const term::Event& event) {
  state_.keyed = true;
  return state_.dialog ? handleDialogKeyEvent(event) : handleBrowseKeyEvent(event);
}

void BrowserScreen::handlePasteEvent(const term::Event& event) {
  if (!state_.dialog || !state_.dialog->paste(event)) setMessage(pasteIgnoredMessage);
}

bool BrowserScreen::handleMouseEvent(const term::Event& event) {
  if (state_.dialog || !session_) return false;
  const auto* b = findBinding(keyTable(), event, true);
  if (b) b->action(*this, event);
  return b != nullptr;
}

ScreenIndex BrowserScreen::handleBrowseKeyEvent(const term::Event& event) {
  // Without a model only help and leaving work.
  const auto* b = findBinding(keyTable(), event, session_ != nullptr);
  return b ? b->action(*this, event) : ScreenIndex::browser;
}

void BrowserScreen::performLayout() {
  if (!session_) return;
  if (std::ranges::empty(tree().buckets()) && !insertsBucket(mode()) && !access_.readOnly)
    startInsertItemAtParent(ItemType::bucket);  // an empty file asks for its first bucket at once
  if (state_.dialog) state_.dialog->layout();
  if (state_.cursor.empty()) state_.cursor = tree().getNextVisiblePath({});
  settleDetails();
  state_.message.settle(helpMessage);
}

std::unique_ptr<Screen> BrowserScreen::takeOpenedScreen() { return std::move(opened_); }
