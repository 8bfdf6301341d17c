// The main screen: the bucket tree on the left, details of the item under the cursor on the
// right (only wider than 80 columns), a header and a message line, and the dialogs that
// change the file. The screen never calls the engine: it works on the tree model, by path.
//
// The cursor is a path, not a row number; every draw works out the scroll offset from it
// again. Rows are asked from the model by position, so a key press and a redraw cost what
// the screen shows, not what the tree holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/screen.h"
#include "model/session.h"
#include "model/search.h"
#include "widgets/confirmmodal.h"
#include "widgets/inputmodal.h"

// What the screen is doing; decides which handler gets the keys. The values are bit
// patterns that the groups below test: 32 marks the dialogs that change an item, 64 those
// that create one (with 1 a bucket, with 4 a pair), 512 the exports, and 8 on an insert
// mode creates at the parent's level.
enum class BrowserMode : int32_t {
  unset = 0,  // a new screen: browsing from the first key on
  browse = 16,
  changeKey = 33,
  changeVal = 34,
  insertBucket = 65,
  insertPair = 68,
  insertBucketAtParent = 73,
  insertPairAtParent = 76,
  confirmDelete = 256,
  exportValue = 513,
  exportJSON = 514,
  find = 1024,  // the "Find:" dialog
  goTo = 2048,  // the "Go to:" dialog
};

namespace browser_mode_detail {
constexpr bool hasBits(BrowserMode m, int32_t bits) { return (static_cast<int32_t>(m) & bits) == bits; }
}  // namespace browser_mode_detail

constexpr bool changesItem(BrowserMode m) { return browser_mode_detail::hasBits(m, 32); }
constexpr bool insertsItem(BrowserMode m) { return browser_mode_detail::hasBits(m, 64); }
constexpr bool insertsBucket(BrowserMode m) { return browser_mode_detail::hasBits(m, 65); }
constexpr bool insertsPair(BrowserMode m) { return browser_mode_detail::hasBits(m, 68); }
constexpr bool exportsItem(BrowserMode m) { return browser_mode_detail::hasBits(m, 512); }
constexpr bool atParent(BrowserMode m) { return browser_mode_detail::hasBits(m, 8); }
// The dialogs that take a text: every input dialog (a paste goes into them).
constexpr bool takesText(BrowserMode m) {
  return changesItem(m) || insertsItem(m) || exportsItem(m) || m == BrowserMode::find || m == BrowserMode::goTo;
}
// The same insert mode, creating at the parent's level.
constexpr BrowserMode atParentLevel(BrowserMode m) {
  return static_cast<BrowserMode>(static_cast<int32_t>(m) | 8);
}

inline constexpr std::string_view pathSeparator = " → ";
inline constexpr const char* helpMessage = "Press '?' for help";
// 12345678 as "12,345,678".
std::string groupedCount(uint64_t n);

inline constexpr const char* invalidDbMessage = "Invalid DB. Press 'q' to quit, '?' for help";
inline constexpr const char* pasteIgnoredMessage = "Paste ignored: open a dialog first";

// Geometry of the tree pane, set at every draw.
struct ViewPort {
  int32_t numberOfRows = 0;  // terminal rows - 2
  int32_t firstRow = 0;      // screen row of the first tree row
};

// How the file is open: writable, or read-only and why; a key that would change a
// read-only file shows "Read-only: <file> " and the reason instead.
struct FileAccess {
  bool readOnly = false;
  std::string reason;
};
inline const std::string readOnlyRequested = "was opened with -readonly";

// The elements joined with sep.
std::string joinPath(const Path& path, std::string_view sep = pathSeparator);
// Same joined text (so a name holding the separator can make two paths equal).
bool comparePaths(const Path& a, const Path& b);

class BrowserScreen : public Screen {
 public:
  // session is none when the file could not be opened: the screen then only offers help and
  // leaving. It is not owned and must outlive the screen. filename is shown in the header
  // as typed.
  BrowserScreen(term::Terminal& t, Session* session, std::string filename, FileAccess access = {});
  ~BrowserScreen() override;

  void drawScreen(Style style) override;
  ScreenIndex handleKeyEvent(const term::Event& event) override;
  void performLayout() override {}
  // The details of a bucket under the cursor whose entries are still being read.
  bool hasPendingWork() override;
  void doPendingWork() override;
  // A paste goes into the open text dialog as text (it never accepts or cancels it); in
  // browse mode and in the delete confirmation it is ignored, with a message.
  void handlePasteEvent(const term::Event& event) override;

  // --- state and keys
  ScreenIndex handleBrowseKeyEvent(const term::Event& event);
  void setMessage(std::string msg);
  // A timeout of zero or below never expires.
  void setMessageWithTimeout(std::string msg, std::chrono::nanoseconds timeout);
  void clearMessage();
  // Reloads the tree from the file; open buckets stay open, the cursor stays as it is.
  void refreshDatabase();

  // --- cursor (false when there is no row to go to)
  bool moveCursorDown();
  bool moveCursorUp();
  // By distance visible rows, stopping at the last / first row.
  bool jumpCursorDown(int distance);
  bool jumpCursorUp(int distance);

  // --- dialogs (true when one was opened)
  bool startEditItem();
  bool startRenameItem();
  bool startDeleteItem();
  bool startExportValue();
  bool startExportJSON();
  bool startInsertItem(ItemType tp);
  bool startInsertItemAtParent(ItemType tp);
  ScreenIndex handleInputKeyEvent(const term::Event& event);
  ScreenIndex handleInsertKeyEvent(const term::Event& event);
  ScreenIndex handleDeleteKeyEvent(const term::Event& event);
  ScreenIndex handleExportKeyEvent(const term::Event& event);

  // --- finding (find.cpp)
  // The "Find:" dialog, holding the last search text.
  bool startFind();
  // The "Go to:" dialog, for the bucket at the cursor (a pair's bucket).
  bool startGoTo();
  ScreenIndex handleFindKeyEvent(const term::Event& event);
  ScreenIndex handleGoToKeyEvent(const term::Event& event);
  // The next / previous match of the last search text from the cursor, revealed; the
  // message line says where it matched, that the search wrapped, or that nothing did.
  void findNext(SearchDirection direction);
  // Opens every bucket on path's way and puts the cursor on it; false (nothing changed)
  // when the tree does not hold the item.
  bool reveal(const Path& path);

  // --- long operations run from a key (busy.cpp)
  // A long operation runs on the main thread inside runBusy, and every key typed from its
  // start to its end belongs to it: none reaches the key handlers afterwards, and Esc among
  // them asks it to stop. keepAlive, called often while it runs, reads the keys typed
  // meanwhile and, once busyInterval has passed since the start or its last redraw,
  // redraws the screen with text on the message line; false once Esc was typed (or the
  // terminal is gone): an operation that can stop should. runBusy reads the keys that came
  // after the last keepAlive too, a lone Esc still inside the terminal's escape delay
  // included, and returns whether Esc was typed at any moment: an operation that Esc stops
  // counts as stopped then, even if it had just come to its end.
  bool runBusy(const std::function<void()>& operation);
  bool keepAlive(const std::string& text);
  std::chrono::nanoseconds busyInterval = std::chrono::milliseconds(100);
  // A progress callback for an operation inside runBusy that runs to its end: keepAlive
  // with "<doing>... N entries <done>" (N grouped by thousands); an Esc is dropped like any
  // other key.
  ProgressFn progressShown(std::string doing, std::string done);

  // --- drawing
  void drawHeader(Style style);
  void drawFooter(Style style);
  void drawLeftPane(Style style);
  void drawRightPane(Style style);
  // One bucket row at screen row y and, when expanded, everything inside; rows used.
  int drawBucket(const Bucket& bucket, Style style, int y);
  int drawPair(const Pair& pair, Style style, int y);
  // msg split at line breaks, each line wrapped into pieces of maxWidth - 1 bytes whose
  // continuations start with indentPadding spaces; rows used, counted down to the grid's
  // last row only (widgets::DrawWrappedText).
  int drawMultilineText(std::string_view msg, int indentPadding, int startX, int startY,
                        int maxWidth, term::Attribute fg, term::Attribute bg);
  // Works out viewPort, the cursor's spot and treeOffset (the two-thirds rule); puts an
  // empty cursor on the first visible row.
  void setupViewPort();

  // The tree shown: the session's current one (only with a session).
  Tree& tree() const { return *session_->tree(); }

  // --- the record
  ViewPort viewPort;
  Path currentPath;
  std::string message;
  BrowserMode mode = BrowserMode::unset;
  std::unique_ptr<widgets::InputModal> inputModal;
  std::unique_ptr<widgets::ConfirmModal> confirmModal;
  std::chrono::nanoseconds messageTimeout{0};
  std::chrono::steady_clock::time_point messageTime{};

  // How long a draw reads the cursor bucket's entries for its details before it leaves the
  // rest to doPendingWork (the counts then follow).
  std::chrono::microseconds detailsBudget{5000};

  // Worked out by setupViewPort at every draw.
  int curPathSpot = 0;
  int treeOffset = 0;

  // The last text searched for; empty before the first search.
  std::string searchText;

 private:
  int width() const { return term_.size().width; }
  int height() const { return term_.size().height; }
  int treeWidth() const;
  // The bucket under the cursor when the details pane shows it and its entries are still
  // being read; none otherwise.
  Bucket* unreadCursorBucket() const;
  // The detail pane exists (the terminal is wider than 80 columns).
  bool wide() const;
  // 'v': the detail pane switches between text and hex; without a pane only a message.
  void toggleHexView();
  // 'y': the pair's value (a bucket's path); 'Y': the row's path, joined by " → ".
  void copyItem(bool path);
  // 'E': the pair's value in the user's editor, stored when it changed.
  void editItemInEditor();
  // The detail pane's texts of a pair, as text or as hex dumps; drawing stops at the bottom.
  void drawPairDetails(const Pair& pair, Style style, int startX, int maxWidth);
  // True (with the message) when the file is read-only: every start of a change asks first.
  bool refuseChange();
  // Browse keys that act on the item under the cursor.
  void openOrEditItem(bool complain);
  void closeBucketOrGoToParent();
  // Draws the tree rows that land on screen, asking the model only for those.
  void drawVisibleRows(Style style);
  // Draws the rows [first, end), one line each, row i at screen row top + i, skipping
  // those off the grid.
  void drawOneLineRows(Style style, size_t first, size_t end, ptrdiff_t top);
  // Draws one row at screen row y; the lines it takes.
  int drawRow(Style style, const Path& row, int y);
  // The bucket's own row (path is its path); the lines it takes.
  int drawBucketRow(const Bucket& bucket, const Path& path, Style style, int y);
  void closeInputDialog();
  // Feeds event to the input dialog: its text once accepted (the dialog still open), else
  // nullopt (Esc closes it).
  std::optional<std::string> acceptedInput(const term::Event& event);
  void closeConfirmDialog();
  // The input dialog's width in its small (edit, rename, export) or large (new item) geometry.
  int inputDialogWidth(bool large) const;
  // Opens the input dialog of that geometry in mode m, with title centred (none when empty)
  // and value preset when given.
  void openInputDialog(bool large, BrowserMode m, const std::string& title,
                       std::optional<std::string_view> value = std::nullopt);
  // "New Bucket: " / "New Pair: " and the location, shortened to the dialog width.
  std::string locationTitle(ItemType tp, const Path& location, int dialogWidth) const;
  // The buckets whose names hold a line break (their rows take several lines), in tree
  // order, among those read so far; found again whenever the tree is replaced or has read
  // more buckets.
  void findTallBuckets();
  void updateTallBuckets();
  // Opens the bucket path names in the current tree, if there is one.
  void openBucket(const Path& path);

  Session* session_;
  term::Terminal& term_;
  std::string filename_;
  FileAccess access_;
  bool hexView_ = false;  // the detail pane shows pairs as hex dumps
  std::vector<Path> tallBuckets_;
  const Tree* tallTree_ = nullptr;  // the tree and generation tallBuckets_ was found in
  size_t tallGeneration_ = 0;
  Style style_ = {};  // of the last draw, for redraws during a long operation
  // Reads the keys typed during runBusy's operation; true when Esc was among them.
  bool takeBusyKeys();
  std::chrono::steady_clock::time_point busyShown_{};
  bool busyStop_ = false;  // Esc was typed during runBusy's operation
};
