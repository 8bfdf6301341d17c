// A plain browser kept only for tests: the visible rows, the cursor keys, the scrolling rule
// (with the cursor's own row held inside the pane) and the drawing of the tree, the detail pane,
// the header and the message line, written the straightforward way: every row list rebuilt from the
// tree on every call and every row drawn on every redraw. The differential test runs it beside
// BrowserScreen and expects the same rows, cursor, spot, offset and cells.
//
// It shares only the model's types, the drawing helpers and the terminal with the screen.
// Where the screen makes a choice of its own (the jump distance, texts that cannot be cut to
// fit a tiny terminal), this copy makes the same choice, written out again.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/tree.h"
#include "shell/style.h"
#include "term/terminal.h"
#include "vorp/vorp.h"

namespace literal {

// What one lookup by path found: a bucket, a pair, or neither.
struct Found {
  Bucket* bucket = nullptr;
  Pair* pair = nullptr;
};

// Every visible row in display order, rebuilt from the tree.
std::vector<Path> visibleRows(const Tree& tree);
// The row after / before the first row path is a prefix of; first / last row for an empty
// path; empty when there is none.
Path nextVisiblePath(const Tree& tree, const Path& path);
Path prevVisiblePath(const Tree& tree, const Path& path);
// Linear lookups, first match in list order.
Bucket* bucketAt(Tree& tree, const Path& path);
Found itemAt(Tree& tree, const Path& path);
// The elements joined with " → ".
std::string joined(const Path& path);

class Browser {
 public:
  // handle: the file reload reads (none: reload gives an empty tree).
  Browser(term::Terminal& t, std::shared_ptr<Tree> tree, vorp::DB* handle, std::string filename);

  // The browse keys; a key that would open a dialog only records that (dialogRequested).
  void handleKey(const term::Event& event);
  // Reloads from the handle and carries the open state over by name.
  void reload();
  void drawScreen(Style style);

  std::shared_ptr<Tree> tree;
  Path currentPath;
  int curPathSpot = 0;
  int treeOffset = 0;
  int numberOfRows = 0;
  int firstRow = 0;
  std::string message;
  // When message was set; the differential test sets both browsers' to one time point.
  std::chrono::steady_clock::time_point messageTime{};
  bool dialogRequested = false;
  // The detail pane shows a bucket's sizes, measured in the file: on for a tree read from
  // the file by a session, and from the first reload on.
  bool showSizes = false;
  // The message shown stays until the next one replaces it.
  void keepMessage() { messageTimeout_ = std::chrono::nanoseconds(-1); }

 private:
  int W() const;
  int H() const;
  int treeWidth() const;
  void setMessage(std::string msg, std::chrono::nanoseconds timeout);
  void moveDown();
  void moveUp();
  void jumpDown(int distance);
  void jumpUp(int distance);
  void closeOrGoToParent();
  void openOrEdit(bool complain);
  void setupViewPort();
  void drawHeader(Style style);
  void drawFooter(Style style);
  void drawLeftPane(Style style);
  void drawRightPane(Style style);
  // A bucket's size lines with their indents, measured in one read of the file.
  std::vector<std::pair<std::string, int>> sizeLines(const Path& path) const;
  int drawBucket(const Bucket& b, Style style, int y);
  int drawPair(const Pair& p, Style style, int y);
  int drawMultilineText(std::string msg, int indentPadding, int startX, int startY, int maxWidth,
                        term::Attribute fg, term::Attribute bg);
  // One line of text, unless measuring or, for a tree row, outside the pane.
  void put(const std::string& text, int x, int y, term::Attribute fg, term::Attribute bg);

  term::Terminal& term_;
  vorp::DB* handle_;
  std::string filename_;
  std::chrono::nanoseconds messageTimeout_{0};
  bool measuring_ = false;  // laying rows out to find the cursor's line, drawing nothing
  bool inTree_ = false;     // drawing tree rows
  int cursorLine_ = 0;      // where the last layout put the cursor's own row
};

}  // namespace literal
