/*
 * Shows the key lines as one scrollable table of preformatted text rows. layOut wraps each line's
 * keys and description into rows_ and notes in lineOfRow_ which line a row came from;
 * performLayout redoes this when the terminal width has changed and uses that map to stay at the
 * same line. Scrolling keys change top_ through scrollTo, which keeps it in range, and drawScreen
 * and positionText read rows_ from top_ on. After a resize, performLayout has to run before the
 * next draw for the rows to match the width.
 */
#include "shell/key_list.h"

#include <algorithm>
#include <string_view>

#include "base/utf8.h"
#include "term/cell_width.h"
#include "widgets/util.h"

namespace {

// The cells text takes on the grid.
size_t cells(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size();)
    n += static_cast<size_t>(term::cellWidth(base::decodeUtf8(text, pos)));
  return n;
}

// text in pieces of at most width cells (at least one), each broken after a brk where one
// falls inside it and at the width where none does; trailing spaces are dropped.
std::vector<std::string> wrap(std::string_view text, size_t width, char brk) {
  width = std::max<size_t>(width, 1);
  std::vector<std::string> pieces;
  std::string piece;
  size_t pieceCells = 0;
  const auto flush = [&] {
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    pieces.push_back(std::move(piece));
    // A moved-from string has unspecified content, so it is emptied before the next token is
    // added.
    piece.clear();
    pieceCells = 0;
  };
  for (size_t pos = 0; pos < text.size();) {
    const size_t found = text.find(brk, pos);
    // The token keeps its break character, so a comma stays at the end of its piece: "h,left" at
    // width 5 gives "h," and "left".
    const size_t end = found == std::string_view::npos ? text.size() : found + 1;
    std::string_view token = text.substr(pos, end - pos);
    pos = end;
    const size_t trailing = token.back() == ' ' ? 1 : 0;  // may stand past the width
    // At width 5, "go to top" first joins "go " and "to " because 3 + 3 - 1 is just 5; "top" no
    // longer fits, and flush strips the space to leave "go to".
    if (!piece.empty() && pieceCells + cells(token) - trailing > width) flush();
    // A token wider than a whole piece is cut at the width, a code point at a time.
    while (cells(token) - trailing > width) {
      // piece is empty here, since a token this wide has already forced out whatever stood before
      // it; assigning to piece below loses nothing.
      size_t at = 0, taken = 0;
      for (size_t next = at; at < token.size(); at = next) {
        const size_t c = static_cast<size_t>(term::cellWidth(base::decodeUtf8(token, next)));
        // The first code point is taken even if it alone exceeds the width, so each round shortens
        // the token and the outer loop ends.
        if (taken + c > width && at > 0) break;
        taken += c;
      }
      piece = std::string(token.substr(0, at));
      flush();
      token.remove_prefix(at);
    }
    piece += token;
    pieceCells += cells(token);
  }
  // An empty text still yields one empty piece, so each line gets at least one row in layOut.
  if (!piece.empty() || pieces.empty()) flush();
  return pieces;
}

}  // namespace

KeyListScreen::KeyListScreen(term::Terminal& t, std::vector<KeyLine> lines)
    : term_(t), lines_(std::move(lines)) {
  performLayout();
}

// The title and the bottom line take a row each; the minimum of 1 keeps page jumps moving on a
// tiny terminal.
int KeyListScreen::pageRows() const { return std::max(term_.size().height - 2, 1); }

void KeyListScreen::layOut(int width) {
  const size_t w = static_cast<size_t>(std::max(width, 1));
  size_t widest = 0;
  for (const KeyLine& l : lines_) widest = std::max(widest, cells(l.keys));
  // A cell of margin, the keys, two cells, the description.
  const size_t keyColumn = std::max<size_t>(std::min(widest, w / 2 > 1 ? w / 2 - 1 : 1), 1);
  // At 40 columns with keys up to 12 cells wide, the description gets 40 - 12 - 3 = 25. The
  // comparison keeps the unsigned subtraction from wrapping round.
  const size_t descColumn = w > keyColumn + 3 ? w - keyColumn - 3 : 1;
  rows_.clear();
  lineOfRow_.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::vector<std::string> keys = wrap(lines_[i].keys, keyColumn, ',');
    const std::vector<std::string> description = wrap(lines_[i].description, descColumn, ' ');
    for (size_t r = 0; r < std::max(keys.size(), description.size()); ++r) {
      const std::string k = r < keys.size() ? keys[r] : "";
      // Once the keys have run out, k is empty and the padding fills the column, so further
      // description pieces stay aligned. min covers a piece wider than the column, which wrap can
      // return for a wide character.
      std::string row = " " + std::string(keyColumn - std::min(cells(k), keyColumn), ' ') + k;
      if (r < description.size() && !description[r].empty()) row += "  " + description[r];
      rows_.push_back(std::move(row));
      // Kept in step with rows_: the same index means the same row.
      lineOfRow_.push_back(i);
    }
  }
}

void KeyListScreen::performLayout() {
  const int w = term_.size().width;
  if (w != layoutWidth_) {
    // Read before layOut rebuilds the map, because row numbers change with the width. Afterwards
    // top_ goes to the first row of this line, or to 0 when there are no lines.
    const size_t line = top_ < lineOfRow_.size() ? lineOfRow_[top_] : 0;
    layoutWidth_ = w;
    layOut(w);
    top_ = static_cast<size_t>(std::find(lineOfRow_.begin(), lineOfRow_.end(), line) -
                               lineOfRow_.begin());
  }
  scrollTo(static_cast<ptrdiff_t>(top_));  // a taller screen may show more of the end
}

void KeyListScreen::scrollTo(ptrdiff_t row) {
  const size_t page = static_cast<size_t>(pageRows());
  // With 30 rows and a page of 22, last is 8. The signed parameter lets callers pass -1 from the
  // top, or PTRDIFF_MAX for the end, and leave the limits to the clamp.
  const size_t last = rows_.size() > page ? rows_.size() - page : 0;
  top_ = static_cast<size_t>(std::clamp<ptrdiff_t>(row, 0, static_cast<ptrdiff_t>(last)));
}

std::string KeyListScreen::positionText() const {
  // With top_ at 8, a page of 22 and 30 rows this reads "9-30 of 30"; with no rows, "0-0 of 0".
  const size_t end = std::min(top_ + static_cast<size_t>(pageRows()), rows_.size());
  return std::to_string(rows_.empty() ? 0 : top_ + 1) + "-" + std::to_string(end) + " of " +
         std::to_string(rows_.size());
}

ScreenIndex KeyListScreen::handleKeyEvent(const term::Event& event) {
  if (event.type != term::EventType::key) return ScreenIndex::opened;
  const ptrdiff_t at = static_cast<ptrdiff_t>(top_), page = pageRows();
  switch (event.key) {
    case term::keyEsc: return ScreenIndex::browser;
    // scrollTo returns nothing; the comma makes the index after it the return value.
    case term::keyArrowDown: return scrollTo(at + 1), ScreenIndex::opened;
    case term::keyArrowUp: return scrollTo(at - 1), ScreenIndex::opened;
    case term::keyPgdn:
    case term::keySpace:
    case term::keyCtrlF: return scrollTo(at + page), ScreenIndex::opened;
    case term::keyPgup:
    case term::keyCtrlB: return scrollTo(at - page), ScreenIndex::opened;
    case term::keyHome: return scrollTo(0), ScreenIndex::opened;
    case term::keyEnd: return scrollTo(PTRDIFF_MAX), ScreenIndex::opened;
    default: break;
  }
  // Reached only by keys the first switch leaves alone.
  switch (event.ch) {
    case U'q': return ScreenIndex::browser;
    case U'j': return scrollTo(at + 1), ScreenIndex::opened;
    case U'k': return scrollTo(at - 1), ScreenIndex::opened;
    case U'g': return scrollTo(0), ScreenIndex::opened;
    case U'G': return scrollTo(PTRDIFF_MAX), ScreenIndex::opened;
    default: return ScreenIndex::opened;
  }
}

void KeyListScreen::drawScreen(Style style) {
  const int w = term_.size().width, h = term_.size().height;
  drawTitleRow(term_, keyListTitle, style);
  // Text occupies rows 1 to h - 2, hence the y - 1 offset from top_.
  for (int y = 1; y < h - 1 && top_ + static_cast<size_t>(y - 1) < rows_.size(); ++y)
    widgets::DrawStringAtPoint(term_, rows_[top_ + static_cast<size_t>(y - 1)], 0, y,
                               style.defaultFg, style.defaultBg);
  // On a single row the bottom line would overwrite the title.
  if (h < 2) return;
  // The position keeps its place at the right; the hint takes what is left.
  const std::string position = positionText();
  // At 80 columns "9-30 of 30" takes 10 cells, so x is 70 and the hint gets 69, leaving a blank
  // cell between them.
  const int x = std::max(w - static_cast<int>(widgets::layoutLength(position)), 0);
  // Filled first, as it would otherwise wipe out both texts.
  widgets::FillWithChar(term_, U' ', 0, h - 1, w - 1, h - 1, style.titleFg, style.titleBg);
  widgets::DrawStringAtPoint(
      term_, widgets::layoutHead(keyListHint, static_cast<size_t>(std::max(x - 1, 0))), 0, h - 1,
      style.titleFg, style.titleBg);
  widgets::DrawStringAtPoint(term_, position, x, h - 1, style.titleFg, style.titleBg);
}
