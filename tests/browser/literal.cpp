/*
 * Browses a tree of buckets and pairs with plain code that works out the list of visible rows anew
 * whenever it needs it. The cursor is a path of names, not a row number, so it outlives a reload
 * that replaces the tree. handleKey changes the cursor, the expanded flags, the message or the
 * dialog request and draws nothing. drawScreen then paints everything from that state; its left
 * pane has to come first, because it settles the scroll offset and fills in an empty cursor that
 * the right pane reads.
 */
#include "tests/browser/literal.h"

#include <algorithm>

#include "base/byte_size.h"
#include "shell/program.h"
#include "widgets/util.h"

namespace literal {
namespace {

constexpr std::chrono::nanoseconds kTwoSeconds = std::chrono::seconds(2);

// Depth first, in drawing order: the bucket, its child buckets, then its pairs. A closed bucket
// gives only its own row, so with a open and b closed the rows may be a, a/b, a/k1, c.
void appendRows(const Bucket& b, const Path& prefix, std::vector<Path>& rows) {
  Path own = prefix;
  own.push_back(b.name());
  rows.push_back(own);
  if (!b.expanded()) return;
  for (const Bucket& c : b.buckets()) appendRows(c, own, rows);
  for (const Pair& p : b.pairs()) {
    Path row = own;
    row.push_back(std::string(p.key()));
    rows.push_back(row);
  }
}

// path is a prefix of row.
bool matches(const Path& row, const Path& path) {
  if (row.size() < path.size()) return false;
  for (size_t i = 0; i < path.size(); i++)
    if (row[i] != path[i]) return false;
  return true;
}

// row and path are equal on every position both have.
bool agrees(const Path& row, const Path& path) {
  for (size_t i = 0; i < row.size() && i < path.size(); i++)
    if (row[i] != path[i]) return false;
  return true;
}

// Carries the expanded flags over by name, level by level. A bucket with no namesake in shadow
// keeps the state it was loaded with.
void syncBucket(Bucket& n, const Bucket& shadow) {
  n.setExpanded(shadow.expanded());
  for (Bucket& c : n.buckets())
    for (const Bucket& s : shadow.buckets())
      if (s.name() == c.name()) syncBucket(c, s);
}

// The row a jump starts from (the screen's own choice): the cursor's row, else the last
// row that agrees with it, else the first.
size_t jumpStart(const std::vector<Path>& rows, const Path& cursor) {
  if (!cursor.empty())
    for (size_t i = 0; i < rows.size(); i++)
      if (matches(rows[i], cursor)) return i;
  // No row lies at or below the cursor here, so the rows that agree are its visible ancestors and
  // the last is the deepest: a/b/x with b closed starts from a/b. An empty cursor agrees with
  // every row and starts from the last one.
  size_t start = 0;
  for (size_t i = 0; i < rows.size(); i++)
    if (agrees(rows[i], cursor)) start = i;
  return start;
}

// Counts bytes. The clamp matters because a negative n would turn into a huge size_t and return
// the whole string.
std::string firstBytes(const std::string& s, int n) { return s.substr(0, static_cast<size_t>(std::max(n, 0))); }

}  // namespace

std::vector<Path> visibleRows(const Tree& tree) {
  std::vector<Path> rows;
  for (const Bucket& b : tree.buckets()) appendRows(b, {}, rows);
  return rows;
}

// An empty path asks for the first row. An empty result means that there is no next row or that
// path is not visible. A bucket precedes its contents, so the first match is the row itself.
Path nextVisiblePath(const Tree& tree, const Path& path) {
  const std::vector<Path> rows = visibleRows(tree);
  if (path.empty()) return rows.empty() ? Path{} : rows.front();
  for (size_t i = 0; i < rows.size(); i++)
    if (matches(rows[i], path) && i + 1 < rows.size()) return rows[i + 1];
  return {};
}

// On an open first bucket the row itself fails i > 0, but its first child matches too, so the
// bucket's own path comes back and the cursor stays. An empty path asks for the last row.
Path prevVisiblePath(const Tree& tree, const Path& path) {
  const std::vector<Path> rows = visibleRows(tree);
  if (path.empty()) return rows.empty() ? Path{} : rows.back();
  for (size_t i = 0; i < rows.size(); i++)
    if (matches(rows[i], path) && i > 0) return rows[i - 1];
  return {};
}

// Walks one name per level whether or not the buckets are expanded. Gives null for an empty path
// or a missing name; the result points into tree and must not be kept past a reload.
Bucket* bucketAt(Tree& tree, const Path& path) {
  if (path.empty()) return nullptr;
  Bucket* cur = nullptr;
  for (Bucket& b : tree.buckets())
    if (b.name() == path[0]) {
      cur = &b;
      break;
    }
  for (size_t i = 1; cur && i < path.size(); i++) {
    Bucket* next = nullptr;
    for (Bucket& c : cur->buckets())
      if (c.name() == path[i]) {
        next = &c;
        break;
      }
    cur = next;
  }
  return cur;
}

// A pair is looked for first, and only below a parent bucket, since the top level holds just
// buckets. Both pointers are null when the path names nothing.
Found itemAt(Tree& tree, const Path& path) {
  if (path.size() > 1)
    if (Bucket* parent = bucketAt(tree, Path(path.begin(), path.end() - 1)))
      for (Pair& p : parent->pairs())
        if (p.key() == path.back()) return {nullptr, &p};
  return {bucketAt(tree, path), nullptr};
}

std::string joined(const Path& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); i++) out += (i ? " → " : "") + path[i];
  return out;
}

Browser::Browser(term::Terminal& t, std::shared_ptr<Tree> model, vorp::DB* handle, std::string filename)
    : tree(std::move(model)), term_(t), handle_(handle), filename_(std::move(filename)) {}

int Browser::W() const { return term_.size().width; }
int Browser::H() const { return term_.size().height; }
// Only a terminal wider than 80 columns is split: 80 gives the tree all 80, 81 gives it 40.
int Browser::treeWidth() const { return W() > 80 ? W() / 2 : W(); }

// Only a positive timeout expires, as drawFooter tests for that; a negative one keeps the message
// until it is replaced.
void Browser::setMessage(std::string msg, std::chrono::nanoseconds timeout) {
  message = std::move(msg);
  messageTime = std::chrono::steady_clock::now();
  messageTimeout_ = timeout;
}

void Browser::handleKey(const term::Event& e) {
  const char32_t ch = static_cast<char32_t>(e.ch);
  if (ch == U'g') {
    currentPath = nextVisiblePath(*tree, {});
  } else if (ch == U'G') {
    currentPath = prevVisiblePath(*tree, {});
  } else if (e.key == term::keyCtrlR) {
    reload();
  } else if (e.key == term::keyCtrlF) {
    jumpDown(H() / 2);
  } else if (e.key == term::keyCtrlB) {
    jumpUp(H() / 2);
  } else if (ch == U'j' || e.key == term::keyArrowDown) {
    moveDown();
  } else if (ch == U'k' || e.key == term::keyArrowUp) {
    moveUp();
  } else if (ch == U'e') {
    Found f = itemAt(*tree, currentPath);
    if (f.pair)
      dialogRequested = true;
    else if (f.bucket)
      setMessage("Cannot edit a bucket, did you mean to (r)ename?", kTwoSeconds);
  } else if (e.key == term::keyEnter) {
    // Enter and the right arrow differ only when the path names nothing: Enter then stays silent.
    openOrEdit(false);
  } else if (ch == U'l' || e.key == term::keyArrowRight) {
    openOrEdit(true);
  } else if (ch == U'h' || e.key == term::keyArrowLeft) {
    closeOrGoToParent();
  }
}

void Browser::openOrEdit(bool complain) {
  Found f = itemAt(*tree, currentPath);
  if (f.pair)
    dialogRequested = true;
  else if (f.bucket)
    f.bucket->setExpanded(!f.bucket->expanded());
  else if (complain)
    setMessage("Not sure what to do here...", kTwoSeconds);
}

// An open bucket is closed with the cursor left on it. From a closed bucket or a pair the parent
// is closed instead, and the cursor moves there because its own row disappears. With b open, the
// first press on a/b closes b and the second closes a and lands on it.
void Browser::closeOrGoToParent() {
  Found f = itemAt(*tree, currentPath);
  if (f.bucket && f.bucket->expanded()) {
    f.bucket->setExpanded(false);
    return;
  }
  if (currentPath.size() > 1) {
    Bucket* parent = bucketAt(*tree, Path(currentPath.begin(), currentPath.end() - 1));
    if (!parent) return;
    parent->setExpanded(false);
    currentPath = parent->path();
    return;
  }
  if (Bucket* b = bucketAt(*tree, currentPath)) b->setExpanded(false);
}

void Browser::reload() {
  showSizes = handle_ != nullptr;
  // Keeps the old tree alive until its expanded flags are copied. currentPath is not touched, even
  // if its item is gone from the new tree.
  std::shared_ptr<Tree> shadow = tree;
  tree = handle_ ? Tree::load(*handle_) : std::make_shared<Tree>();
  for (Bucket& n : tree->buckets())
    for (const Bucket& o : shadow->buckets())
      if (o.name() == n.name()) syncBucket(n, o);
}

void Browser::moveDown() {
  Path next = nextVisiblePath(*tree, currentPath);
  // An empty path means no further row, and the cursor stays put.
  if (!next.empty()) currentPath = next;
}

void Browser::moveUp() {
  Path prev = prevVisiblePath(*tree, currentPath);
  if (!prev.empty()) currentPath = prev;
}

void Browser::jumpDown(int distance) {
  const std::vector<Path> rows = visibleRows(*tree);
  if (rows.empty()) return;
  // Past the end the last row is taken: with 10 rows, start 7 and distance 12 give 19, cut to
  // index 9.
  const size_t target = jumpStart(rows, currentPath) + static_cast<size_t>(std::max(distance, 0));
  currentPath = rows[std::min(target, rows.size() - 1)];
}

void Browser::jumpUp(int distance) {
  const std::vector<Path> rows = visibleRows(*tree);
  if (rows.empty()) return;
  // Signed, so that going above the top is a negative number to clamp: 3 - 12 gives -9, then row
  // 0.
  const int from = static_cast<int>(std::min(jumpStart(rows, currentPath), rows.size() - 1));
  currentPath = rows[static_cast<size_t>(std::max(from - std::max(distance, 0), 0))];
}

void Browser::setupViewPort() {
  numberOfRows = H() - 2;
  firstRow = 2;
  if (currentPath.empty()) currentPath = nextVisiblePath(*tree, {});
  // The last agreeing row wins, so for an open bucket this is the last visible row inside it, not
  // the bucket's own.
  curPathSpot = 0;
  const std::vector<Path> rows = visibleRows(*tree);
  for (size_t i = 0; i < rows.size(); i++)
    if (agrees(rows[i], currentPath)) curPathSpot = static_cast<int>(i);
  // The cursor may sit two thirds down before the tree scrolls: height 24 gives 22 rows and a
  // limit of 14, so spot 20 scrolls by 6.
  const int limit = (numberOfRows * 2) / 3;
  treeOffset = curPathSpot > limit ? curPathSpot - limit : 0;
  // Then the cursor's own row is kept inside the pane (rows 2 to H - 2), at its top row when
  // the rule puts it above: its line is found by laying the whole tree out from line 0.
  if (std::find(rows.begin(), rows.end(), currentPath) == rows.end()) return;
  // A dry run of the drawing code: put writes nothing, while drawBucket and drawPair note the
  // cursor's line. Lines can outnumber rows, because a line break in a bucket's name makes it
  // taller.
  measuring_ = true;
  cursorLine_ = 0;
  int y = 0;
  for (const Bucket& b : tree->buckets()) y += drawBucket(b, Style{}, y);
  measuring_ = false;
  const int lastLine = std::max(H() - 3, 1) - 1;
  treeOffset = std::min(std::max(treeOffset, cursorLine_ - lastLine), cursorLine_);
}

void Browser::put(const std::string& text, int x, int y, term::Attribute fg, term::Attribute bg) {
  if (measuring_) return;
  // Tree rows only inside the pane: never on the header, the separator or the message line.
  if (inTree_ && (y < 2 || y >= H() - 1)) return;
  widgets::DrawStringAtPoint(term_, text, x, y, fg, bg);
}

void Browser::drawScreen(Style style) {
  if (std::ranges::empty(tree->buckets())) dialogRequested = true;  // the first-bucket dialog
  // The negative timeout lets the help text stay. An expired message is cleared by drawFooter, so
  // this text returns only on the draw after that.
  if (message.empty()) setMessage("Press '?' for help", std::chrono::nanoseconds(-1));
  drawLeftPane(style);
  drawRightPane(style);
  drawHeader(style);
  // Drawn after the right pane, whose text has no lower limit and may have run into the last row.
  drawFooter(style);
}

void Browser::drawHeader(Style style) {
  const std::string text = std::string(ProgramName) + ": " + filename_;
  // The extra blank covers the rounding: width 80 and 21 bytes of text give 30 on each side, 81 in
  // all, where 29 would leave a cell without the title colours.
  const int pad = (W() - static_cast<int>(text.size())) / 2 + 1;
  const std::string padding(static_cast<size_t>(std::max(pad, 0)), ' ');  // a long name: none
  widgets::DrawStringAtPoint(term_, padding + text + padding, 0, 0, style.titleFg, style.titleBg);
}

void Browser::drawFooter(Style style) {
  if (messageTimeout_.count() > 0 && std::chrono::steady_clock::now() - messageTime > messageTimeout_) {
    message.clear();
    messageTimeout_ = std::chrono::nanoseconds(-1);
  }
  // The row cleared first, all but the divider, which runs down to the last row.
  widgets::FillWithChar(term_, U' ', 0, H() - 1, W(), H() - 1, style.defaultFg, style.defaultBg);
  if (W() > 80) term_.setCell(W() / 2, H() - 1, U'|', style.defaultFg, style.defaultBg);
  widgets::DrawStringAtPoint(term_, message, 0, H() - 1, style.defaultFg, style.defaultBg);
}

void Browser::drawLeftPane(Style style) {
  const int w = treeWidth();
  widgets::FillWithChar(term_, U'=', 0, 1, w, 1, style.defaultFg, style.defaultBg);
  setupViewPort();
  inTree_ = true;
  int y = 2;
  // y counts lines as if nothing were scrolled; put drops those that land outside the pane.
  for (const Bucket& b : tree->buckets()) y += drawBucket(b, style, y - treeOffset);
  inTree_ = false;
}

// Returns the lines taken by the bucket and its visible contents, which the caller adds to its own
// y. The measuring pass relies on the same count.
int Browser::drawBucket(const Bucket& b, Style style, int y) {
  const int w = treeWidth();
  const Path path = b.path();
  if (path == currentPath) cursorLine_ = y;
  const bool cursor = joined(currentPath) == joined(path);
  const term::Attribute fg = cursor ? style.cursorFg : style.defaultFg;
  const term::Attribute bg = cursor ? style.cursorBg : style.defaultBg;
  const int depth = static_cast<int>(path.size());
  const int padAmt = 2 * depth + 2;
  std::string text = std::string(2 * depth, ' ') + (b.expanded() ? "- " : "+ ") + b.name();
  // padAmt is the column where the name starts. At width 40 and depth 1 it is 4, so 37 bytes are
  // too many and 33 are kept plus the dots. What remains fits the width passed below, so only a
  // line break in the name adds lines.
  if (static_cast<int>(text.size()) + padAmt > w) {
    const int keep = w - padAmt - 3;
    // Too narrow for even the indent: the screen shows as much of "..." as fits.
    text = keep < 0 ? firstBytes("...", w - 1) : firstBytes(text, keep) + "...";
  }
  int used = drawMultilineText(text, padAmt, 0, y, w - 1, fg, bg);
  if (b.expanded()) {
    for (const Bucket& c : b.buckets()) used += drawBucket(c, style, y + used);
    for (const Pair& p : b.pairs()) used += drawPair(p, style, y + used);
  }
  return used;
}

int Browser::drawPair(const Pair& p, Style style, int y) {
  const int w = treeWidth();
  const Path path = p.path();
  if (path == currentPath) cursorLine_ = y;
  const bool cursor = joined(currentPath) == joined(path);
  std::string text = std::string(2 * path.size(), ' ') + std::string(p.key()) + ": " + std::string(p.val());
  // Takes exactly one line, cut or padded to the pane's width so that the cursor colours cover the
  // whole row.
  if (static_cast<int>(text.size()) > w)
    text = firstBytes(text, w - 3) + "...";
  else
    text += std::string(static_cast<size_t>(w) - text.size(), ' ');
  put(text, 0, y, cursor ? style.cursorFg : style.defaultFg,
      cursor ? style.cursorBg : style.defaultBg);
  return 1;
}

// Returns the rows used, at least one even for empty text. Each pass takes maxWidth - 1 bytes off
// the line and puts back a shorter prefix, so the loop ends. With maxWidth 10 and indent 3, a line
// of 25 bytes shrinks to 19, 13 and 7 and takes 4 rows.
int Browser::drawMultilineText(std::string msg, int indentPadding, int startX, int startY, int maxWidth,
                               term::Attribute fg, term::Attribute bg) {
  // The screen's choices where wrapping could not progress: below 2 columns nothing wraps,
  // and an indent that leaves no room is dropped.
  const bool wraps = maxWidth >= 2;
  const std::string prefix(indentPadding < maxWidth - 1 ? static_cast<size_t>(std::max(indentPadding, 0)) : 0, ' ');
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= msg.size(); i++)
    if (i == msg.size() || msg[i] == '\n') {
      lines.push_back(msg.substr(start, i - start));
      start = i + 1;
    }
  int used = 0;
  for (std::string line : lines) {
    while (wraps && static_cast<int>(line.size()) > maxWidth) {
      put(line.substr(0, static_cast<size_t>(maxWidth - 1)), startX, startY + used, fg, bg);
      line = prefix + line.substr(static_cast<size_t>(maxWidth - 1));
      used++;
    }
    put(line, startX, startY + used, fg, bg);
    used++;
  }
  return used;
}

// Reads the sizes from the file on each call, so handle_ must not be null; reload turns showSizes
// on only when there is a handle. The number beside each line is the length of its label, which
// puts wrapped text under the value.
std::vector<std::pair<std::string, int>> Browser::sizeLines(const Path& path) const {
  auto grouped = [](uint64_t n) {
    std::string d = std::to_string(n), out;
    for (size_t i = 0; i < d.size(); i++) {
      // A comma goes in where a multiple of three digits remains, but not in front: 1234567
      // becomes 1,234,567.
      if (i && (d.size() - i) % 3 == 0) out += ',';
      out += d[i];
    }
    return out;
  };
  std::vector<std::pair<std::string, int>> lines;
  (void)handle_->View([&](vorp::Tx& tx) {
    vorp::Bucket* b = tx.Root();
    for (const std::string& name : path)
      if (b) b = b->Nested(vorp::Bytes::of(name));
    if (!b) {
      // Failures become a line of text and the callback still reports success, which is why the
      // result of View can be ignored.
      lines.push_back({"Size on disk: unknown (Bucket Not Found)", 14});
      return vorp::Error();
    }
    auto [size, err] = tx.Measure(b);
    if (err) {
      lines.push_back({"Size on disk: unknown (" + err.message() + ")", 14});
      return vorp::Error();
    }
    lines.push_back({"Size on disk: " + base::humanBytes(size.bytes), 14});
    lines.push_back({"Share of file: " + base::percentOf(size.bytes, uint64_t(tx.Size())), 15});
    lines.push_back({"Pairs at every depth: " + grouped(size.pairs), 22});
    lines.push_back({"Buckets at every depth: " + grouped(size.buckets), 24});
    return vorp::Error();
  });
  return lines;
}

void Browser::drawRightPane(Style style) {
  if (W() <= 80) return;
  const int w = W(), h = H();
  widgets::FillWithChar(term_, U'=', 0, 1, w, 1, style.defaultFg, style.defaultBg);
  widgets::FillWithChar(term_, U'|', w / 2, firstRow - 1, w / 2, h, style.defaultFg, style.defaultBg);
  widgets::FillWithChar(term_, U' ', w / 2 + 1, firstRow, w, h, style.defaultFg, style.defaultBg);
  const int startX = w / 2 + 2, maxWidth = w / 2 - 1;
  int y = 2;
  // Moves y on by the rows used, so a long value pushes down what follows. The indent is the
  // label's length, as in sizeLines.
  auto text = [&](const std::string& s, int indent) {
    y += drawMultilineText(s, indent, startX, y, maxWidth, style.defaultFg, style.defaultBg);
  };
  Found f = itemAt(*tree, currentPath);
  if (f.bucket) {
    text("Path: " + joined(f.bucket->path()), 6);
    // Counts direct children only, unlike the totals from sizeLines.
    text("Buckets: " + std::to_string(std::ranges::distance(f.bucket->buckets())), 9);
    text("Pairs: " + std::to_string(f.bucket->pairs().size()), 7);
    if (showSizes) {
      for (const auto& [line, indent] : sizeLines(f.bucket->path())) text(line, indent);
    }
  } else if (f.pair) {
    text("Path: " + joined(f.pair->path()), 6);
    text("Key: " + std::string(f.pair->key()), 5);
    text("Value: " + std::string(f.pair->val()), 7);
  } else {
    text("Path: " + joined(currentPath), 6);
    text("Invalid Path", 6);
  }
}

}  // namespace literal
