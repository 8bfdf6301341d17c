/*
 * Keys change the location, order or cursor, the main loop runs slices of measuring between keys,
 * and each redraw sorts whatever has been measured so far. The sizes stay in the session's cache;
 * the screen keeps only row indexes into the current listing and what the user chose. Since a
 * slice can change that listing, sortRows runs before the cursor is moved or laid out, and it is
 * what turns the chosen name back into a row number. open must come first, as it sets the location
 * and names the children.
 */
#include "sizes/sizes_screen.h"

#include <algorithm>

#include "base/byte_size.h"
#include "base/path.h"
#include "base/quote.h"
#include "widgets/util.h"

namespace {

constexpr int kBarCells = 20;

// Text already longer than n comes back whole, so a large value pushes the columns after it to the
// right and loses no digits.
std::string padLeft(std::string s, size_t n) {
  return s.size() < n ? std::string(n - s.size(), ' ') + s : s;
}

// "[#####     ]": share of whole in kBarCells cells, rounded.
std::string bar(uint64_t part, uint64_t whole) {
  // Adding half of whole rounds to the nearest cell: 1 of 3 gives (20 + 1) / 3 = 7 cells. An empty
  // whole gives an empty bar. part must not exceed whole, or the count of blanks below turns
  // negative.
  const int n = whole ? int((part * kBarCells + whole / 2) / whole) : 0;
  return "[" + std::string(size_t(n), '#') + std::string(size_t(kBarCells - n), ' ') + "]";
}

}  // namespace

SizesScreen::SizesScreen(term::Terminal& t, Session& session, Leave leave)
    : term_(t), session_(session), leave_(std::move(leave)) {}

void SizesScreen::open(Path location, const std::optional<std::string>& selected) {
  location_ = std::move(location);
  stopped_ = false;
  // With no listing remembered, sortRows cannot return early, so the cursor is placed even when
  // the same listing is opened again.
  sortedListing_ = nullptr;
  cursorName_ = selected;
  cursorOwn_ = false;
  cursor_ = top_ = 0;
  // The first slice names the children, so that the cursor can find its own at once.
  session_.sizes().measureListing(location_, std::chrono::steady_clock::now());
  sortRows();
}

// Looked up afresh on each call; the pointer in sortedListing_ is only compared, never followed.
const SizeListing* SizesScreen::shown() const { return session_.sizes().listing(location_); }

void SizesScreen::sortRows() {
  const SizeListing* l = shown();
  if (!l) {
    rows_.clear();
    return;
  }
  // A finished listing gets a mark of its own, so going from all children measured to done still
  // causes one last sort. It also differs from SIZE_MAX, the value before any sort.
  const size_t progress = l->done ? SIZE_MAX - 1 : l->measuredChildren;
  if (l == sortedListing_ && progress == sortedMeasured_ && order_ == sortedOrder_ &&
      rows_.size() == l->children.size() + 1)
    return;
  sortedListing_ = l;
  sortedMeasured_ = progress;
  sortedOrder_ = order_;
  rows_.resize(l->children.size());
  for (size_t i = 0; i < rows_.size(); i++) rows_[i] = i;
  // Children are in key order already; by size, those not yet measured follow in it.
  if (order_ == Order::size) {
    // Measured children come first, larger ones before smaller, with equal bytes decided by pairs.
    // Unmeasured ones compare as equal, so the stable sort leaves them in key order: A 10, B
    // unknown, C 50, D unknown becomes C, A, B, D.
    std::stable_sort(rows_.begin(), rows_.end(), [&](size_t a, size_t b) {
      const Measured &x = l->children[a].measured, &y = l->children[b].measured;
      if (x.done != y.done) return x.done;
      if (!x.done) return false;
      return x.size.bytes != y.size.bytes ? x.size.bytes > y.size.bytes
                                          : x.size.pairs > y.size.pairs;
    });
  }
  rows_.push_back(l->children.size());  // the own row, last
  // The row the user chose keeps the cursor wherever the sort takes it; until one is
  // chosen (or while the chosen child is not named yet) the cursor stays on the first row.
  cursor_ = cursorOwn_ ? rows_.size() - 1 : 0;
  if (cursorName_ && !cursorOwn_) {
    // The last row is left out because its value, children.size(), is no index into children. When
    // no name matches, cursorName_ is kept, so a later sort can still find the child.
    for (size_t i = 0; i + 1 < rows_.size(); i++)
      if (l->children[rows_[i]].name == *cursorName_) cursor_ = i;
  }
}

std::optional<std::string> SizesScreen::selected() const {
  const SizeListing* l = shown();
  // The own row fails the last test, as its value equals children.size(), and so has no name.
  if (!l || cursor_ >= rows_.size() || rows_[cursor_] >= l->children.size()) return std::nullopt;
  return l->children[rows_[cursor_]].name;
}

std::string SizesScreen::rowText(size_t i, int width) const {
  const SizeListing* l = shown();
  // A listing named again since the last sort has fewer children than its rows name.
  if (!l || i >= rows_.size() || rows_[i] > l->children.size()) return "";
  const bool own = rows_[i] == l->children.size();
  const Measured& m = own ? l->own : l->children[rows_[i]].measured;
  const uint64_t whole = l->done ? l->total().bytes : 0;
  std::string text = padLeft(m.done ? base::humanBytes(m.size.bytes) : "?", 10) + " ";
  if (m.done && m.err) {
    text += padLeft("", 6) + " " + padLeft("damaged", kBarCells + 2) + " " + padLeft("", 14);
  } else if (m.done && l->done) {
    // Shares wait until the whole listing is done, because the total they are taken from grows
    // with each child measured.
    text += padLeft(base::percentOf(m.size.bytes, whole), 6) + " " + bar(m.size.bytes, whole) +
            " " + padLeft(base::groupedCount(m.size.pairs), 14);
  } else {
    text += padLeft("", 6) + " " + padLeft("", kBarCells + 2) + " " +
            padLeft(m.done ? base::groupedCount(m.size.pairs) : "", 14);
  }
  text += "  ";
  text += own ? std::string(sizesOwnRow) : base::quoteIfUnprintable(l->children[rows_[i]].name);
  return widgets::layoutHead(text, size_t(std::max(width, 0)));
}

std::string SizesScreen::freeRowText(int width) const {
  if (!location_.empty()) return "";
  const vorp::FreeSpace free = session_.sizes().freeSpace();
  // The blanks span the share, bar and pairs columns, so the parenthesis starts at column 57,
  // where the rows above start their names.
  const std::string text = padLeft(base::humanBytes(free.bytes), 10) + " " +
                           std::string(6 + 1 + kBarCells + 2 + 1 + 14, ' ') + "  (" +
                           base::groupedCount(free.pages) + sizesFreeHint;
  return widgets::layoutHead(text, size_t(std::max(width, 0)));
}

// The top level keeps a row below the list for the free pages.
int SizesScreen::listRows() const {
  // Title, headings and message take three rows: a height of 24 leaves 20 at the top level and 21
  // below it. At least one is kept so that paging still moves and performLayout has a row to
  // scroll to.
  return std::max(term_.size().height - 3 - (location_.empty() ? 1 : 0), 1);
}

std::string SizesScreen::message() const {
  const SizeListing* l = shown();
  if (!l) return "";
  if (l->done && l->err) return "Sizes unknown: " + l->err.message();
  if (l->done) return "Enter: open  h: up  n: by name  s: by size  q: back";
  const std::string sofar = base::groupedCount(l->measuredChildren) + " of " +
                            base::groupedCount(l->children.size()) + " buckets, " +
                            base::humanBytes(l->total().bytes) + " so far";
  if (stopped_) return "Stopped: sizes of " + sofar;
  return "Working out sizes... " + sofar + " (Esc stops)";
}

void SizesScreen::performLayout() {
  // Sorting comes first because it can move the cursor, and the scrolling below must follow the
  // new position.
  sortRows();
  const size_t n = size_t(listRows());
  if (cursor_ < top_) top_ = cursor_;
  // Scrolls just far enough: with 20 rows and the cursor on 25, top_ becomes 6 and rows 6 to 25
  // show.
  if (cursor_ >= top_ + n) top_ = cursor_ - n + 1;
}

void SizesScreen::drawScreen(Style style) {
  const int w = term_.size().width, h = term_.size().height;
  const SizeListing* l = shown();
  std::string title =
      "Sizes: " + (location_.empty() ? std::string("top level") : base::joinPath(location_));
  if (l && l->done && !l->err) title += "  " + base::humanBytes(l->total().bytes);
  title += order_ == Order::size ? "  (by size)" : "  (by name)";
  widgets::FillWithChar(term_, U' ', 0, 0, w - 1, 0, style.titleFg, style.titleBg);
  widgets::DrawStringAtPoint(term_, widgets::layoutHead(title, size_t(std::max(w, 0))), 0, 0,
                             style.titleFg, style.titleBg);
  widgets::DrawStringAtPoint(
      term_,
      widgets::layoutHead(
          "      Size  Share  Bar" + std::string(kBarCells, ' ') + "          Pairs  Bucket",
          size_t(std::max(w, 0))),
      0, 1, style.defaultFg, style.defaultBg);
  const int n = listRows();
  for (int r = 0; r < n && top_ + size_t(r) < rows_.size(); r++) {
    const bool on = top_ + size_t(r) == cursor_;
    std::string text = rowText(top_ + size_t(r), w);
    // Padded to the full width so that the cursor colours cover the whole line; the length is
    // measured in layout terms because a name's bytes need not match its cells.
    if (on) text.append(size_t(std::max(w - int(widgets::layoutLength(text)), 0)), ' ');
    widgets::DrawStringAtPoint(term_, text, 0, 2 + r, on ? style.cursorFg : style.defaultFg,
                               on ? style.cursorBg : style.defaultBg);
  }
  // On a very low screen the list's guaranteed row may leave no line above the message; at height
  // 4 the free row is dropped.
  if (location_.empty() && 2 + n < h - 1)
    widgets::DrawStringAtPoint(term_, freeRowText(w), 0, 2 + n, style.defaultFg, style.defaultBg);
  widgets::DrawStringAtPoint(term_, widgets::layoutHead(message(), size_t(std::max(w, 0))), 0,
                             h - 1, style.defaultFg, style.defaultBg);
}

bool SizesScreen::hasPendingWork() {
  const SizeListing* l = shown();
  // A listing that does not exist yet counts as work to do.
  return !stopped_ && (!l || !l->done);
}

void SizesScreen::doPendingWork(std::chrono::steady_clock::time_point deadline) {
  session_.sizes().measureListing(location_, deadline);
}

std::unique_ptr<Job> SizesScreen::takeJob() {
  if (!hasPendingWork()) return nullptr;
  return std::make_unique<SettlingJob<SizesScreen>>(*this);
}

void SizesScreen::moveTo(ptrdiff_t row) {
  sortRows();
  if (rows_.empty()) return;
  cursor_ = size_t(std::clamp<ptrdiff_t>(row, 0, ptrdiff_t(rows_.size()) - 1));
  // Read after cursor_ is set, since selected() goes by it. Even a move that ends on the same row
  // makes that row the chosen one, which later sorts follow.
  cursorName_ = selected();
  cursorOwn_ = cursor_ == rows_.size() - 1;
}

void SizesScreen::descend() {
  if (std::optional<std::string> name = selected()) {
    Path into = location_;
    into.push_back(*name);
    open(std::move(into));
  }
}

void SizesScreen::goUp() {
  if (location_.empty()) return;
  Path up = location_;
  // Copied before pop_back destroys it; the parent then opens with the cursor on the bucket just
  // left.
  const std::string from = up.back();
  up.pop_back();
  open(std::move(up), from);
}

ScreenIndex SizesScreen::leave() {
  // On the own row the path stays that of the bucket being shown.
  Path to = location_;
  if (std::optional<std::string> name = selected()) to.push_back(*name);
  leave_(to);
  return ScreenIndex::browser;
}

ScreenIndex SizesScreen::handleKeyEvent(const term::Event& e) {
  sortRows();
  // Taken after the sort above, so that a step counts from where the chosen row is now.
  const ptrdiff_t at = ptrdiff_t(cursor_), page = listRows();
  switch (e.key) {
    // opened keeps this screen up: it hands over no new screen, so the main loop stays with the
    // one it shows.
    case term::keyArrowDown: return moveTo(at + 1), ScreenIndex::opened;
    case term::keyArrowUp: return moveTo(at - 1), ScreenIndex::opened;
    case term::keyPgdn:
    case term::keyCtrlF: return moveTo(at + page), ScreenIndex::opened;
    case term::keyPgup:
    case term::keyCtrlB: return moveTo(at - page), ScreenIndex::opened;
    case term::keyHome: return moveTo(0), ScreenIndex::opened;
    // moveTo clamps this to the last row, the own row.
    case term::keyEnd: return moveTo(PTRDIFF_MAX), ScreenIndex::opened;
    case term::keyEnter:
    case term::keyArrowRight: return descend(), ScreenIndex::opened;
    case term::keyArrowLeft: return goUp(), ScreenIndex::opened;
    case term::keyEsc:
      // Esc stops the work first; once nothing runs it leaves.
      if (hasPendingWork()) return stopped_ = true, ScreenIndex::opened;
      return leave();
    default: break;
  }
  switch (e.ch) {
    case U'j': return moveTo(at + 1), ScreenIndex::opened;
    case U'k': return moveTo(at - 1), ScreenIndex::opened;
    case U'g': return moveTo(0), ScreenIndex::opened;
    case U'G': return moveTo(PTRDIFF_MAX), ScreenIndex::opened;
    case U'l': return descend(), ScreenIndex::opened;
    case U'h': return goUp(), ScreenIndex::opened;
    // Only the order is recorded; the next sortRows sees that it differs from sortedOrder_ and
    // sorts, with the cursor following its child.
    case U'n': return order_ = Order::name, ScreenIndex::opened;
    case U's': return order_ = Order::size, ScreenIndex::opened;
    // Unlike Esc, this leaves at once even while sizes are still being worked out.
    case U'q': return leave();
    default: return ScreenIndex::opened;
  }
}
