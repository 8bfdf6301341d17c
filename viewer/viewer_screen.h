// The value viewer: one pair's value on a screen of its own, at any size of value and of
// terminal (down to 20 x 5). Row 0 is the browser's header, row 1 the pair's path, the last
// row a message or a short key hint beside the position; the rows between show the value
// as text (viewer/text_rows.h), as a hex dump of as many bytes a row as fit, or as JSON laid
// out (viewer/json_pretty.h).
//
// The value is a view into the file's map, never copied: the screen keeps the tree it
// belongs to, and nothing can change the file while it is shown (it has no keys that do),
// so the session's read snapshot stays live. A key press reads what the screen shows and at
// most a block around it; the lines are counted, a find and the JSON layout run a slice at
// a time as pending work (shell/screen.h), so the screen stays alive and Esc stops them.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/tree.h"
#include "shell/screen.h"
#include "viewer/json_pretty.h"
#include "viewer/line_count.h"
#include "viewer/text_rows.h"
#include "viewer/value_find.h"
#include "widgets/inputmodal.h"

namespace viewer {

enum class ViewMode { text, hex, json };

// The biggest value the JSON view reads, and the most text it lays out: the cost of 'J'.
inline constexpr size_t jsonValueLimit = 16 << 20;
inline constexpr size_t jsonTextLimit = 64 << 20;
// The hint on the last row while no message is shown.
inline constexpr const char* viewerHint = "q back  / find  v hex  J JSON  y copy";
// The colour of escapes (^A, \xff): cyan.
inline constexpr term::Attribute escapeFg = 7;

class ViewerScreen : public Screen {
 public:
  // The value of pair, which tree holds; title is the header's text. searchText is what
  // '/' offers and 'n' and 'N' look for until a find here replaces it (the browser's last).
  ViewerScreen(term::Terminal& t, std::shared_ptr<Tree> tree, const Pair& pair, std::string title,
               std::string searchText = {});

  void drawScreen(Style style) override;
  // q, Esc, h and ← return to the browser; every other key stays (ScreenIndex::opened).
  // While a find or a JSON layout runs, the keys that move go on moving and the others are
  // its: Esc stops it, the rest do nothing.
  ScreenIndex handleKeyEvent(const term::Event& event) override;
  void performLayout() override;
  // A find or a JSON layout the last key started, as a task (Esc stops it); else the line
  // count of the text shown, as settling work.
  std::unique_ptr<Job> takeJob() override;
  // The work of those jobs: there is some; a slice of it, until deadline.
  bool hasPendingWork();
  void doPendingWork(std::chrono::steady_clock::time_point deadline);
  void doPendingWork();
  void handlePasteEvent(const term::Event& event) override;
  // The wheel scrolls three rows (not while a dialog is open).
  bool handleMouseEvent(const term::Event& event) override;

  ViewMode mode() const { return mode_; }
  // The first byte shown: of the value in text and hex, of the laid-out JSON in JSON.
  size_t top() const { return doc().top; }
  const std::string& message() const { return message_; }
  // The position on the last row: "line N of M  P%" or "offset 0x.. of 0x..  P%".
  std::string positionText() const;
  bool finding() const { return find_.has_value(); }
  bool layingOutJson() const { return jsonLayout_ != nullptr; }
  // The match shown, in the text shown; none before a find found one.
  std::optional<size_t> match() const { return match_; }
  // The text rows between the header and the last row.
  int textRows() const;

 private:
  // One text shown: the value, or its JSON layout.
  struct Document {
    Document(std::string_view text, int width) : rows(text, width), lines(text) {}
    TextRows rows;
    LineCount lines;
    size_t top = 0;                 // a row start of rows (hex: a multiple of the bytes a row)
    std::optional<size_t> lastTop;  // the top that shows the last row at the bottom
  };

  Document& doc() { return mode_ == ViewMode::json ? *json_ : raw_; }
  const Document& doc() const { return mode_ == ViewMode::json ? *json_ : raw_; }
  std::string_view shown() const { return doc().rows.text(); }
  int width() const { return term_.size().width; }
  int pageRows() const { return std::max(textRows(), 1); }
  size_t bytesPerHexRow() const;

  // --- moving (rows of the current mode)
  void down(size_t n);
  void up(size_t n);
  void toStart() { doc().top = 0; }
  void toEnd();
  // The moves of keys without a character (arrows, pages, Home and End).
  void moveByKey(term::Key key, size_t page);
  size_t lastTop();
  // The row start of the current mode that holds byte pos.
  size_t rowHolding(size_t pos) const;
  // The first byte after the rows shown from the top.
  size_t shownEnd() const;

  // --- modes
  void toggleHex();
  void toggleJson();
  // The JSON layout's end: the JSON view, or why there is none.
  void finishJson();
  void setMode(ViewMode m);

  // Esc on a running find or JSON layout: it stops, and the message says so.
  void stopTask();

  // --- finding
  void openFindDialog();
  // A find starts at the screen's top row; again (n, N) on the screen where the last find
  // put it, it starts past that match instead, so that it moves on.
  void startFind(FindDirection direction, bool again);
  void finishFind();
  ScreenIndex handleDialogKey(const term::Event& event);

  void drawText(Style style) const;
  void drawHex(Style style) const;
  void drawLastRow(Style style) const;

  term::Terminal& term_;
  std::shared_ptr<Tree> tree_;  // keeps the pair, and the view of its value, alive
  std::string_view value_;
  std::string title_;
  std::string path_;
  ViewMode mode_ = ViewMode::text;
  int layoutWidth_ = 0, layoutRows_ = 0;
  Document raw_;
  std::unique_ptr<JsonLayout> jsonLayout_;  // while 'J' lays the value out
  std::string jsonText_;  // the JSON layout, once 'J' made it
  std::optional<Document> json_;
  std::string jsonError_;  // why the value has no JSON view, once 'J' found out
  std::string message_;
  std::unique_ptr<widgets::InputModal> dialog_;  // the "Find:" dialog, while open
  std::string searchText_;
  std::optional<ValueFind> find_;
  std::optional<size_t> match_;
  size_t matchSize_ = 0;
  size_t matchTop_ = 0;  // the top the find of match_ put the screen at
  bool taskStarted_ = false;  // the last key started a find or a layout: takeJob's task
};

}  // namespace viewer
