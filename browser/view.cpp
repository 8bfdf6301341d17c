// Drawing the browser: header, separator, tree rows, detail pane, message line, dialogs.
// A draw reads the state and the tree as they are (performLayout settled them).
// Lengths and cuts count bytes, a two-cell character as its two cells (widgets::layoutLength),
// so that no text takes more cells than its length. Texts that the cutting rules cannot fit
// (very narrow terminals) are cut to what is left and clipped by the grid.
#include "browser/view.h"

#include <algorithm>
#include <limits>

#include "base/byte_size.h"
#include "base/path.h"
#include "shell/screen.h"
#include "widgets/hex_dump.h"
#include "widgets/util.h"
#include "widgets/wrap.h"

namespace {

// A bucket row: indent, "- " or "+ ", the name; cut with "..." to fit w with its padding.
std::string bucketRowText(const Bucket& b, size_t depth, int w) {
  const int padAmt = static_cast<int>(2 * depth + 2);
  std::string text(2 * depth, ' ');
  text += b.expanded() ? "- " : "+ ";
  if (text.size() + widgets::layoutLength(b.name()) + padAmt > static_cast<size_t>(std::max(w, 0))) {
    const int keep = w - padAmt - 3;
    if (keep < 0) return widgets::layoutHead("...", static_cast<size_t>(std::max(w - 1, 0)));  // not even the indent fits
    if (keep < static_cast<int>(text.size())) return text.substr(0, static_cast<size_t>(keep)) + "...";
    text += widgets::layoutHead(b.name(), static_cast<size_t>(keep) - text.size());
    return text + "...";
  }
  return text + b.name();
}

// A pair row: indent, "key: value", cut with "..." or padded to exactly w. Only what can
// show is looked at and copied, however large the value.
std::string pairRowText(const Pair& p, size_t depth, int w) {
  const std::string indent(2 * depth, ' ');
  const std::string_view parts[] = {indent, p.key(), ": ", p.val()};
  // The parts laid out into at most n; false when they do not all fit.
  auto layOut = [&](size_t n, std::string& text) {
    size_t used = 0;
    for (std::string_view part : parts) {
      const widgets::LayoutCut cut = widgets::layoutCut(part, n - used);
      text.append(part.substr(0, cut.bytes));
      if (cut.space) text += ' ';
      used += cut.length;
      if (cut.bytes < part.size()) return false;
    }
    text.append(n - used, ' ');
    return true;
  };
  std::string text;
  if (layOut(static_cast<size_t>(std::max(w, 0)), text)) return text;
  text.clear();
  layOut(static_cast<size_t>(std::max(w - 3, 0)), text);
  return text + "...";
}

// The grid as the tree pane draws on it: cells outside the rows [top, bottom) are dropped,
// so that no row lands on the header, the separator or the message line. The size is the
// grid's, so rows wrap and count their lines as on the whole grid.
class PaneRows final : public term::Terminal {
 public:
  PaneRows(term::Terminal& t, int top, int bottom) : t_(t), top_(top), bottom_(bottom) {}

  vorp::Error init() override { return t_.init(); }
  void restore() override { t_.restore(); }
  void setOutput256() override { t_.setOutput256(); }
  void clear(term::Attribute fg, term::Attribute bg) override { t_.clear(fg, bg); }
  void setCell(int x, int y, char32_t ch, term::Attribute fg, term::Attribute bg) override {
    if (inside(y)) t_.setCell(x, y, ch, fg, bg);
  }
  int setCells(int x, int y, std::u32string_view chars, term::Attribute fg,
               term::Attribute bg) override {
    // Outside, the cells are only counted (setCell drops them).
    return inside(y) ? t_.setCells(x, y, chars, fg, bg) : Terminal::setCells(x, y, chars, fg, bg);
  }
  term::Size size() const override { return t_.size(); }
  vorp::Error flush() override { return t_.flush(); }
  term::Event pollEvent() override { return t_.pollEvent(); }
  bool eventPending() override { return t_.eventPending(); }
  vorp::Error setClipboard(std::string_view bytes) override { return t_.setClipboard(bytes); }

 private:
  bool inside(int y) const { return y >= top_ && y < bottom_; }

  term::Terminal& t_;
  int top_;
  int bottom_;
};

}  // namespace

void BrowserView::drawSizeLines(const Path& path, int startX, int& y, int maxWidth,
                                  Style style) const {
  auto text = [&](const std::string& s, int indent) {
    y += drawMultilineText(s, indent, startX, y, maxWidth, style.defaultFg, style.defaultBg);
  };
  if (!sizes_ || !sizes_->live()) return;  // a tree not read from the file: no sizes to show
  const SizeCache& sizes = *sizes_;
  const Measured* m = sizes.subtree(path);  // as far as settleDetails got
  if (m && m->done && m->err) {
    text("Size on disk: unknown (" + m->err.message() + ")", 14);
    return;
  }
  if (!m || !m->done) {
    const std::string sofar = m ? " (" + base::humanBytes(m->size.bytes) + " so far)" : "";
    text("Size on disk: counting..." + sofar, 14);
    text("Share of file: counting...", 15);
    text("Pairs at every depth: counting...", 22);
    text("Buckets at every depth: counting...", 24);
    return;
  }
  text("Size on disk: " + base::humanBytes(m->size.bytes), 14);
  text("Share of file: " + base::percentOf(m->size.bytes, sizes.fileBytes()), 15);
  text("Pairs at every depth: " + base::groupedCount(m->size.pairs), 22);
  text("Buckets at every depth: " + base::groupedCount(m->size.buckets), 24);
}

BrowserView::BrowserView(term::Terminal& t, const BrowserState& state, const Tree* tree,
                         const SizeCache* sizes, const std::vector<Path>* tall, std::string header)
    : term_(t), state_(state), tree_(tree), sizes_(sizes), tall_(tall), header_(std::move(header)) {}

void BrowserView::draw(Style style) const {
  if (!tree_) {
    drawHeader(style);
    drawFooter(style, invalidDbMessage);
    return;
  }
  drawLeftPane(style);
  drawRightPane(style);
  drawHeader(style);
  drawFooter(style, state_.message.text());
  if (state_.dialog) state_.dialog->draw(term_);
}

int BrowserView::treeWidth() const { return wide() ? width() / 2 : width(); }

void BrowserView::drawHeader(Style style) const { drawTitleRow(term_, header_, style); }

void BrowserView::drawFooter(Style style, std::string_view text) const {
  // The row is cleared first, so that nothing drawn before it (the end of a long detail)
  // shows beside the message; the divider runs on down to the last row.
  const int y = height() - 1;
  widgets::FillWithChar(term_, U' ', 0, y, width(), y, style.defaultFg, style.defaultBg);
  if (tree_ && wide()) term_.setCell(width() / 2, y, U'|', style.defaultFg, style.defaultBg);
  widgets::DrawStringAtPoint(term_, std::string(text), 0, y, style.defaultFg, style.defaultBg);
}

void BrowserView::drawLeftPane(Style style) const {
  const int w = treeWidth();
  widgets::FillWithChar(term_, U'=', 0, 1, w, 1, style.defaultFg, style.defaultBg);
  drawVisibleRows(style, scroll());
}

std::vector<size_t> BrowserView::tallRowIndices() const {
  std::vector<size_t> tall;
  for (const Path& p : *tall_)
    if (auto i = tree().visibleIndexOf(p)) tall.push_back(*i);
  std::ranges::sort(tall);
  tall.erase(std::unique(tall.begin(), tall.end()), tall.end());
  return tall;
}

ptrdiff_t BrowserView::lineOfRow(size_t index) const {
  ptrdiff_t line = static_cast<ptrdiff_t>(index);
  // A grid too tall to cut a row short: every line of the row counts.
  const term::Size unbounded{width(), std::numeric_limits<int>::max()};
  for (size_t t : tallRowIndices()) {
    if (t >= index) break;
    for (const VisibleRow& row : tree().visibleRowRange(t, 1))
      if (row.bucket)
        line +=
            widgets::WrappedRows(unbounded, {bucketRowText(*row.bucket, row.depth, treeWidth())},
                                 bucketFrame(row, 0, {}, {})) -
            1;
  }
  return line;
}

void BrowserView::layOutRows(const TreeScroll& scroll, const RowRun& run,
                               const TallRow& tallRow) const {
  // Row i sits on screen row 2 - offset + i, pushed down by the extra lines of every tall
  // bucket row above it (one whose name holds a line break). Rows above the pane are laid
  // out too, to count their lines; drawing drops what lands outside the pane.
  const std::vector<size_t> tall = tallRowIndices();
  const size_t rows = tree().visibleRowCount();
  ptrdiff_t top = 2 - static_cast<ptrdiff_t>(
                          scroll.offset);  // screen row of row 0, plus the extra lines so far
  size_t next = 0;
  for (size_t t : tall) {
    if (top + static_cast<ptrdiff_t>(next) >= height()) return;
    run(next, t, top);
    const ptrdiff_t y = top + static_cast<ptrdiff_t>(t);
    if (y >= height()) return;
    // Above the grid the row is laid out (and clipped) only to count its lines.
    top += tallRow(t, static_cast<int>(y)) - 1;
    next = t + 1;
  }
  run(next, rows, top);
}

void BrowserView::drawVisibleRows(Style style, const TreeScroll& scroll) const {
  const std::string cursorText = base::joinPath(state_.cursor);
  layOutRows(
      scroll,
      [&](size_t first, size_t end, ptrdiff_t top) {
        drawOneLineRows(style, first, end, top, cursorText);
      },
      [&](size_t index, int y) {
        int lines = 1;
        for (const VisibleRow& row : tree().visibleRowRange(index, 1))
          lines = drawRow(style, row, y, cursorText);
        return lines;
      });
}

std::optional<size_t> BrowserView::rowAtScreenRow(int y) const {
  if (!tree_ || y < viewPort().firstRow || y >= paneEnd())
    return std::nullopt;  // header, separator, message line
  std::optional<size_t> found;
  layOutRows(
      scroll(),
      [&](size_t first, size_t end, ptrdiff_t top) {
        const ptrdiff_t i = y - top;
        if (!found && i >= static_cast<ptrdiff_t>(first) && i < static_cast<ptrdiff_t>(end))
          found = static_cast<size_t>(i);
      },
      [&](size_t index, int rowY) {
        int lines = 1;
        for (const VisibleRow& row : tree().visibleRowRange(index, 1))
          if (row.bucket)
            lines = widgets::WrappedRows(term_.size(),
                                         {bucketRowText(*row.bucket, row.depth, treeWidth())},
                                         bucketFrame(row, rowY, {}, {}));
        if (!found && y >= rowY && y < rowY + lines) found = index;
        return lines;
      });
  return found;
}

void BrowserView::drawOneLineRows(Style style, size_t first, size_t end, ptrdiff_t top,
                                    const std::string& cursorText) const {
  const ptrdiff_t lo =
      std::max<ptrdiff_t>(static_cast<ptrdiff_t>(first), viewPort().firstRow - top);
  const ptrdiff_t hi = std::min<ptrdiff_t>(static_cast<ptrdiff_t>(end), paneEnd() - top);
  if (lo >= hi) return;
  const std::vector<VisibleRow> rows =
      tree().visibleRowRange(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
  for (size_t k = 0; k < rows.size(); k++)
    drawRow(style, rows[k], static_cast<int>(top + lo + static_cast<ptrdiff_t>(k)), cursorText);
}

namespace {

// Whether the row of item, named name, is the cursor's: their paths read the same joined.
// The row's path is built only when the cursor's text ends with its name.
template <class Item>
bool onCursor(const Item& item, std::string_view name, std::string_view cursorText) {
  return cursorText.ends_with(name) && base::joinPath(item.path()) == cursorText;
}

}  // namespace

int BrowserView::drawRow(Style style, const VisibleRow& row, int y,
                           const std::string& cursorText) const {
  const int w = treeWidth();
  if (const Pair* pair = row.pair) {
    if (y < viewPort().firstRow || y >= paneEnd()) return 1;  // off the pane: nothing to build
    const bool cursor = onCursor(*pair, pair->key(), cursorText);
    widgets::DrawStringAtPoint(term_, pairRowText(*pair, row.depth, w), 0, y,
                               cursor ? style.cursorFg : style.defaultFg,
                               cursor ? style.cursorBg : style.defaultBg);
    return 1;
  }
  if (!row.bucket) return 1;
  const bool cursor = onCursor(*row.bucket, row.bucket->name(), cursorText);
  PaneRows pane(term_, viewPort().firstRow, paneEnd());
  return widgets::DrawWrappedText(pane, {bucketRowText(*row.bucket, row.depth, w)},
                                  bucketFrame(row, y, cursor ? style.cursorFg : style.defaultFg,
                                              cursor ? style.cursorBg : style.defaultBg));
}

widgets::WrapFrame BrowserView::bucketFrame(const VisibleRow& row, int y, term::Attribute fg,
                                              term::Attribute bg) const {
  // Continuations start under the name, past the indent and the "+ ".
  return {0, y, treeWidth() - 1, static_cast<int>(2 * row.depth + 2), fg, bg};
}

int BrowserView::drawMultilineText(std::string_view msg, int indentPadding, int startX,
                                     int startY, int maxWidth, term::Attribute fg,
                                     term::Attribute bg) const {
  return widgets::DrawWrappedText(term_, {msg}, {startX, startY, maxWidth, indentPadding, fg, bg});
}

void BrowserView::drawRightPane(Style style) const {
  const int W = width(), H = height();
  if (!hasDetailPane(term_.size())) return;
  widgets::FillWithChar(term_, U'=', 0, 1, W, 1, style.defaultFg, style.defaultBg);
  widgets::FillWithChar(term_, U'|', W / 2, viewPort().firstRow - 1, W / 2, H, style.defaultFg,
                        style.defaultBg);
  widgets::FillWithChar(term_, U' ', W / 2 + 1, viewPort().firstRow, W, H, style.defaultFg,
                        style.defaultBg);

  const int startX = W / 2 + 2, maxWidth = W / 2 - 1;
  int y = 2;
  auto text = [&](const std::string& s, int indent) {
    y += drawMultilineText(s, indent, startX, y, maxWidth, style.defaultFg, style.defaultBg);
  };
  auto [bucket, pair, err] = tree().getGenericFromPath(state_.cursor);
  if (bucket) {
    text("Path: " + base::joinPath(bucket->path()), 6);
    // Counted as far as settleDetails got; doPendingWork reads the rest.
    if (!bucket->entriesKnown()) return;
    text("Buckets: " + std::to_string(std::ranges::distance(bucket->buckets())), 9);
    text("Pairs: " + std::to_string(bucket->pairs().size()), 7);
    // The subtree's sizes below the counts, worked out by doPendingWork.
    drawSizeLines(bucket->path(), startX, y, maxWidth, style);
  } else if (pair) {
    drawPairDetails(*pair, style, startX, maxWidth);
  } else if (err) {
    text("Path: " + base::joinPath(state_.cursor), 6);
    text(err.message(), 6);
  }
}

void BrowserView::drawPairDetails(const Pair& pair, Style style, int startX, int maxWidth) const {
  int y = 2;
  auto text = [&](const std::string& s, int indent) {
    y += drawMultilineText(s, indent, startX, y, maxWidth, style.defaultFg, style.defaultBg);
  };
  text("Path: " + base::joinPath(pair.path()), 6);
  if (!state_.hexView) {
    // The label and the bytes drawn as one text: the value is never copied whole.
    auto labelled = [&](std::string_view label, std::string_view bytes, int indent) {
      y += widgets::DrawWrappedText(
          term_, {label, bytes}, {startX, y, maxWidth, indent, style.defaultFg, style.defaultBg});
    };
    labelled("Key: ", pair.key(), 5);
    labelled("Value: ", pair.val(), 7);
    return;
  }
  // Wrapped hex lines continue under the bytes, after the offset.
  auto dump = [&](const char* label, std::string_view bytes) {
    text(label, 0);
    widgets::HexDump hex(bytes);
    for (std::optional<std::string> line; y < height() && (line = hex.next());) text(*line, 10);
  };
  dump("Key:", pair.key());
  dump("Value:", pair.val());
}

ViewPort BrowserView::viewPort() const { return {height() - 2, 2}; }

TreeScroll BrowserView::scroll() const {
  const ViewPort vp = viewPort();
  TreeScroll s;
  s.cursorSpot = static_cast<int>(tree().lastRelatedVisibleIndex(state_.cursor).value_or(0));
  const int limit = (vp.numberOfRows * 2) / 3;
  s.offset = s.cursorSpot > limit ? s.cursorSpot - limit : 0;
  // The rule places an open bucket by its last row, which takes the bucket's own row out of
  // the pane once it holds more rows than the limit (and tall rows push rows down): the
  // offset is held to what keeps the cursor's own row in the pane, at its top row when the
  // rule would put it above.
  if (std::optional<size_t> own = tree().visibleIndexOf(state_.cursor)) {
    const ptrdiff_t line = lineOfRow(*own);
    const ptrdiff_t lastPaneLine = std::max(paneEnd() - vp.firstRow, 1) - 1;
    s.offset = static_cast<int>(std::min(std::max<ptrdiff_t>(s.offset, line - lastPaneLine), line));
  }
  return s;
}
