// The main screen: the bucket tree on the left, details of the item under the cursor on the
// right (only wider than 80 columns), a header and a message line, and the dialogs that
// change the file. The screen never calls the engine: it works on the tree model, by path.
// It keeps the browser's state (browser/state.h), routes each key from the key table
// (browser/browse_keys.h) to its action, applies what the dialogs' actions leave
// (browser/actions.h) and hands the state to the view (browser/view.h) to draw.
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

#include "base/byte_size.h"
#include "base/path.h"
#include "browser/actions.h"
#include "browser/key_table.h"
#include "browser/state.h"
#include "browser/tall_rows.h"
#include "browser/view.h"
#include "model/search.h"
#include "model/session.h"
#include "shell/screen.h"
#include "widgets/wrap.h"

using base::pathSeparator;
inline constexpr const char* helpMessage = "Press '?' for help";
using base::groupedCount;

inline constexpr const char* pasteIgnoredMessage = "Paste ignored: open a dialog first";
inline constexpr const char* renameRefusedMessage = "Rename cancelled: nothing changed";

// How the file is open: writable, or read-only and why; a key that would change a
// read-only file shows "Read-only: <file> " and the reason instead.
struct FileAccess {
  bool readOnly = false;
  std::string reason;
};
inline const std::string readOnlyRequested = "was opened with -readonly";

using base::joinPath;
// Same joined text (so a name holding the separator can make two paths equal).
bool comparePaths(const Path& a, const Path& b);

class BrowserScreen : public Screen {
 public:
  using Clock = MessageLine::Clock;

  // session is none when the file could not be opened: the screen then only offers help and
  // leaving. It is not owned and must outlive the screen. filename is shown in the header
  // as typed.
  BrowserScreen(term::Terminal& t, Session* session, std::string filename, FileAccess access = {});
  ~BrowserScreen() override;

  // Draws the state as it is; performLayout, before it, settles what a draw shows: the
  // cursor on the first row when it has none, the first-bucket dialog of an empty file,
  // the place of the dialog's field, the counts and sizes of the bucket under the cursor
  // (as far as a draw's budgets reach), the help text on an empty message line and the end
  // of an expired message.
  void drawScreen(Style style) override;
  ScreenIndex handleKeyEvent(const term::Event& event) override;
  void performLayout() override;
  // The search or export the last key started; else, as settling work, the details of the
  // bucket under the cursor while its entries and sizes are still being worked out.
  std::unique_ptr<Job> takeJob() override;
  // A running job's progress, on the message line until the next message.
  void showProgress(const std::string& text) override;
  // The settling work: there is some; a slice of it, until deadline.
  bool hasPendingWork();
  void doPendingWork(std::chrono::steady_clock::time_point deadline);
  void doPendingWork() {
    doPendingWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
  // A paste goes into the open text dialog as text (it never accepts or cancels it); in
  // browse mode and in the delete confirmation it is ignored, with a message.
  void handlePasteEvent(const term::Event& event) override;
  // The mouse bindings of the key table, while browsing an open file; with a dialog open
  // the mouse does nothing (no click answers a dialog).
  bool handleMouseEvent(const term::Event& event) override;
  // The lines of the browse key table that the help lists.
  std::vector<HelpLine> keyHelp() const override;
  // The value viewer that 'o' opened.
  std::unique_ptr<Screen> takeOpenedScreen() override;
  // Every browse key: what it does, its help line and where it works.
  static std::span<const KeyBinding<BrowserScreen>> keyTable();

  // --- state (browser/state.h)
  const BrowserState& state() const { return state_; }
  // Browsing (unset before the first key) or the open dialog's mode.
  BrowserMode mode() const { return state_.mode(); }
  // The open dialog's widgets; none when no dialog of that kind is open.
  const widgets::InputModal* inputDialog() const {
    return state_.dialog ? state_.dialog->input() : nullptr;
  }
  const widgets::ConfirmModal* confirmDialog() const {
    return state_.dialog ? state_.dialog->confirm() : nullptr;
  }
  const Path& cursor() const { return state_.cursor; }
  // Puts the cursor on path (an item or not, as after a reload).
  void setCursor(Path path) { state_.cursor = std::move(path); }
  // The message line (browser/message_line.h).
  const std::string& message() const { return state_.message.text(); }
  bool messageExpires() const { return state_.message.expires(); }
  void setMessage(std::string msg) { state_.message.show(std::move(msg)); }
  void setMessageWithTimeout(std::string msg, std::chrono::nanoseconds timeout) {
    state_.message.show(std::move(msg), timeout);
  }
  void clearMessage() { state_.message.clear(); }
  void setClock(Clock clock) { state_.message.setClock(std::move(clock)); }
  // The last text searched for; empty before the first search.
  const std::string& searchText() const { return state_.searchText; }
  // Reloads the tree from the file; open buckets stay open, the cursor stays as it is.
  void refreshDatabase() {
    if (session_) session_->reload();
  }
  // The pane's geometry and the scroll position the next draw uses (browser/view.h).
  ViewPort viewPort() const { return view().viewPort(); }
  TreeScroll scroll() const { return view().scroll(); }

  // --- cursor (false when there is no row to go to)
  bool moveCursorDown();
  bool moveCursorUp();
  // By distance visible rows, stopping at the last / first row.
  bool jumpCursorDown(int distance);
  bool jumpCursorUp(int distance);
  // A click on cell (x, y): on a tree row the cursor goes there; on the cursor's own row, a
  // bucket opens or closes as with Enter. Elsewhere (header, separator, detail pane,
  // message line, below the last row) nothing happens.
  void clickRow(int x, int y);
  // The visible row shown at screen row y, as the next draw lays the rows out; none for a
  // row outside the tree pane or below the last row.
  std::optional<size_t> rowAtScreenRow(int y) const { return view().rowAtScreenRow(y); }

  // --- finding (find.cpp)
  // Starts the search for the next / previous match of the last search text from the
  // cursor, a job (takeJob): the match is revealed at its end and the message line says
  // where it matched, that the search wrapped, or that nothing did; Esc stops it ("Search
  // stopped"), and so does a change to the file, a reload or another search meanwhile.
  void findNext(SearchDirection direction);
  // Opens every bucket on path's way and puts the cursor on it; false (nothing changed)
  // when the tree does not hold the item.
  bool reveal(const Path& path);

  // How long a draw reads the cursor bucket's entries for its details before it leaves the
  // rest to doPendingWork (the counts then follow).
  void setDetailsBudget(std::chrono::microseconds budget) { detailsBudget_ = budget; }
  // How long a draw works on the cursor bucket's sizes beyond their first slice.
  void setSizesDrawBudget(std::chrono::microseconds budget) { sizesDrawBudget_ = budget; }

  // BrowserView::drawMultilineText on this screen's terminal.
  int drawMultilineText(std::string_view msg, int indentPadding, int startX, int startY,
                        int maxWidth, term::Attribute fg, term::Attribute bg) const {
    return view().drawMultilineText(msg, indentPadding, startX, startY, maxWidth, fg, bg);
  }

  // The tree shown: the session's current one (only with a session).
  const Tree& tree() const { return *session_->tree(); }
  Tree& tree() { return *session_->tree(); }

 private:
  int width() const { return term_.size().width; }
  int height() const { return term_.size().height; }
  // The state as the view draws it, over the current tree (browser/view.h).
  BrowserView view() const;
  // The bucket under the cursor when the details pane shows it and its entries are still
  // being read; none otherwise.
  Bucket* unreadCursorBucket() const;
  // The path of the bucket under the cursor when the details pane shows it with its entries
  // known and its sizes not yet; none otherwise.
  std::optional<Path> unmeasuredCursorBucket() const;
  // Before a draw: the detail pane's counts and sizes of the bucket under the cursor, as far
  // as a draw's budgets reach.
  void settleDetails();
  // The detail pane exists (the terminal is wider than 80 columns).
  bool wide() const { return hasDetailPane(term_.size()); }

  // --- browse keys (the actions of keyTable)
  ScreenIndex handleBrowseKeyEvent(const term::Event& event);
  // 'e' and 'E': a bucket cannot be edited; a pair's value in the dialog or the editor.
  void editKey(bool inEditor);
  // 'n' and 'N': the next / previous match, or the find dialog before the first search.
  void findAgain(SearchDirection direction);
  // 's': the sizes screen on the buckets of the bucket the cursor's item is in (the item
  // selected when it is a bucket; the top level for a top-level bucket).
  ScreenIndex openSizes();
  // 'v': the detail pane switches between text and hex; without a pane only a message.
  void toggleHexView();
  // 'y': the pair's value (a bucket's path); 'Y': the row's path, joined by " → ".
  void copyItem(bool path);
  // 'o': the pair's value in the value viewer (viewer/); nothing on a bucket.
  ScreenIndex openViewer();
  // 'E': the pair's value in the user's editor, stored when it changed.
  void editItemInEditor();
  // True (with the message) when the file is read-only: every start of a change asks first.
  bool refuseChange();
  void openOrEditItem(bool complain);
  void closeBucketOrGoToParent();

  // --- dialogs (dialogs.cpp, find.cpp, opened by dialog_open.cpp); each start... is true
  // when it opened one
  bool startEditItem();
  bool startRenameItem();
  bool startDeleteItem();
  bool startExportValue();
  bool startExportJSON();
  bool startInsertItem(ItemType tp);
  bool startInsertItemAtParent(ItemType tp);
  // The "Find:" dialog, holding the last search text.
  bool startFind();
  // The "Go to:" dialog, for the bucket at the cursor (a pair's bucket) or a path from the
  // top level (model/go_to.h).
  bool startGoTo();
  // A key for the open dialog: once it is answered it is closed and, when accepted, what
  // it asked for is done.
  ScreenIndex handleDialogKeyEvent(const term::Event& event);
  // What an accepted dialog of mode m does with text (the dialog already closed): the
  // action of its mode (browser/actions.h), its outcome applied.
  void finishDialog(BrowserMode m, const std::string& text);
  // Shows what an action left: its message, the cursor where it goes, the dialog it opens.
  void apply(Outcome outcome);
  void finishExport(BrowserMode m, const std::string& fileName);
  void finishFind(const std::string& text);
  // What a rejected dialog of mode m says (the dialog already closed).
  void rejectDialog(BrowserMode m);
  // The input dialog's width in its small (edit, rename, export) or large (new item) geometry.
  int inputDialogWidth(bool large) const;
  // Opens the input dialog of that geometry in mode m, with title centred (none when empty)
  // and value preset when given.
  widgets::InputModal& openInputDialog(bool large, BrowserMode m, const std::string& title,
                                       std::optional<std::string_view> value = std::nullopt);
  // "New Bucket: " / "New Pair: " and the location, shortened to the dialog width.
  std::string locationTitle(ItemType tp, const Path& location, int dialogWidth) const;
  // Opens the confirmation dialog in mode m with title and text centred; subject is the
  // dialog's text() for what the answer goes on with.
  void openConfirmDialog(BrowserMode m, const std::string& title, const std::string& text,
                         std::string subject = "");

  // "dunskip: <file>", and " [read-only]" when it is.
  std::string headerText() const;

  // The jobs of the keys (find.cpp, dialogs.cpp).
  class SearchJob;
  class ExportJob;
  // What a search's end shows: the match revealed, or why there is none.
  void finishSearch(const SearchResult& r);

  Session* session_;
  term::Terminal& term_;
  std::string filename_;
  FileAccess access_;
  BrowserState state_;
  TallRows tall_;
  std::chrono::microseconds detailsBudget_{5000};
  std::chrono::microseconds sizesDrawBudget_{500};  // a draw's work on the cursor's sizes
  std::unique_ptr<Job> job_;        // the job the last key started, until the main loop takes it
  std::unique_ptr<Screen> opened_;  // the viewer 'o' opened, until the main loop takes it
};
