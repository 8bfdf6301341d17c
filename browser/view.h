// The browser drawn: a const view of its state (browser/state.h) over the tree, made for
// each draw and each question about where a row lands. It reads and never settles: what a
// draw needs worked out (the cursor's default, the detail pane's counts and sizes, the
// message's end, the tall rows) is settled before it, by the screen's performLayout.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/state.h"
#include "model/sizes.h"
#include "model/tree.h"
#include "shell/style.h"
#include "term/terminal.h"
#include "widgets/wrap.h"

inline constexpr const char* invalidDbMessage = "Invalid DB. Press 'q' to quit, '?' for help";

// The detail pane exists: the terminal is wider than 80 columns.
inline bool hasDetailPane(const term::Size& size) { return size.width > 80; }

// Geometry of the tree pane, from the terminal's size.
struct ViewPort {
  int32_t numberOfRows = 0;  // terminal rows - 2
  int32_t firstRow = 0;      // screen row of the first tree row
};

// Where the tree stands in the pane: the row of the last item related to the cursor (its
// ancestors, its own row, its open contents) and the first row shown, the cursor's spot
// kept at most two thirds down the pane.
struct TreeScroll {
  int cursorSpot = 0;
  int offset = 0;
};

class BrowserView {
 public:
  // tree is none when the file could not be opened (then sizes and tall are none too); tall
  // holds the paths of tree's buckets whose names hold a line break; header is the title
  // row's text.
  BrowserView(term::Terminal& t, const BrowserState& state, const Tree* tree,
              const SizeCache* sizes, const std::vector<Path>* tall, std::string header);

  void draw(Style style) const;

  // The pane's geometry and the scroll position a draw uses.
  ViewPort viewPort() const;
  TreeScroll scroll() const;
  bool wide() const { return hasDetailPane(term_.size()); }
  int treeWidth() const;
  // The visible row shown at screen row y, as a draw lays the rows out; none for a row
  // outside the tree pane or below the last row.
  std::optional<size_t> rowAtScreenRow(int y) const;

  // msg split at line breaks, each line wrapped into pieces of maxWidth - 1 bytes whose
  // continuations start with indentPadding spaces; rows used, counted down to the grid's
  // last row only (widgets::DrawWrappedText).
  int drawMultilineText(std::string_view msg, int indentPadding, int startX, int startY,
                        int maxWidth, term::Attribute fg, term::Attribute bg) const;

 private:
  int width() const { return term_.size().width; }
  int height() const { return term_.size().height; }
  // The screen row below the tree pane's last: the message line's. Tree rows are drawn on
  // rows [viewPort().firstRow, paneEnd()) only.
  int paneEnd() const { return height() - 1; }
  const Tree& tree() const { return *tree_; }

  void drawHeader(Style style) const;
  void drawFooter(Style style, std::string_view text) const;
  void drawLeftPane(Style style) const;
  void drawRightPane(Style style) const;
  // The detail pane's lines of a bucket's sizes, from row y on (moved past them).
  void drawSizeLines(const Path& path, int startX, int& y, int maxWidth, Style style) const;
  // The detail pane's texts of a pair, as text or as hex dumps; drawing stops at the bottom.
  void drawPairDetails(const Pair& pair, Style style, int startX, int maxWidth) const;
  // The rows as a draw lays them out from scroll, down to the grid's last row: runs of
  // one-line rows [first, end), row i at screen row top + i, and between them the tall rows,
  // each at its screen row y, taking the lines tallRow returns for it.
  using RowRun = std::function<void(size_t first, size_t end, ptrdiff_t top)>;
  using TallRow = std::function<int(size_t index, int y)>;
  void layOutRows(const TreeScroll& scroll, const RowRun& run, const TallRow& tallRow) const;
  // The visible indices of the tall rows, in order.
  std::vector<size_t> tallRowIndices() const;
  // The line row index starts on when row 0 starts on line 0: the index plus the extra
  // lines of the tall rows above it.
  ptrdiff_t lineOfRow(size_t index) const;
  // Draws the tree rows that land on screen, asking the model only for those.
  void drawVisibleRows(Style style, const TreeScroll& scroll) const;
  // Draws the rows [first, end), one line each, row i at screen row top + i, skipping
  // those off the grid; cursorText is the cursor's path joined.
  void drawOneLineRows(Style style, size_t first, size_t end, ptrdiff_t top,
                       const std::string& cursorText) const;
  // Draws one row at screen row y; the lines it takes.
  int drawRow(Style style, const VisibleRow& row, int y, const std::string& cursorText) const;
  // Where a bucket row at screen row y wraps, in fg on bg.
  widgets::WrapFrame bucketFrame(const VisibleRow& row, int y, term::Attribute fg,
                                 term::Attribute bg) const;

  term::Terminal& term_;
  const BrowserState& state_;
  const Tree* tree_;
  const SizeCache* sizes_;
  const std::vector<Path>* tall_;
  std::string header_;
};
