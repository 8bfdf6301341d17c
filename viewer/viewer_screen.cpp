/*
 * Shows one value as text, hex or laid-out JSON, and turns keys and wheel steps into moves, mode
 * switches and finds. Text and hex share one Document, raw_, and JSON has its own, so doc()
 * depends on mode_ and each Document keeps its own top. Moves change only top, which is kept on a
 * row start and no further than lastTop(). A find or a JSON layout is only set up by its key;
 * takeJob() then hands out a job whose steps come back to doPendingWork(), and finishFind() or
 * finishJson() puts the outcome on the screen.
 */
#include "viewer/viewer_screen.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "base/path.h"
#include "viewer/json_pretty.h"
#include "widgets/clipboard.h"
#include "widgets/hex_dump.h"
#include "widgets/util.h"

namespace viewer {

namespace {

constexpr auto kWorkSlice = std::chrono::milliseconds(20);
constexpr size_t kWheelRows = 3;  // rows one step of the mouse wheel scrolls
constexpr int kTopRows = 2;  // the header and the path

std::string hexNumber(size_t n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%zx", n);
  return buf;
}

}  // namespace

// value_ is a view that tree_ keeps alive, and raw_ is built from it, so value_ has to stay
// declared before raw_. The width is raised to 1 because TextRows needs at least one cell.
ViewerScreen::ViewerScreen(term::Terminal& t, std::shared_ptr<Tree> tree, const Pair& pair,
                           std::string title, std::string searchText)
    : term_(t),
      tree_(std::move(tree)),
      value_(pair.val()),
      title_(std::move(title)),
      path_(base::joinPath(pair.path())),
      raw_(value_, std::max(t.size().width, 1)),
      searchText_(std::move(searchText)) {}

// The 1 is the last row: a height of 24 leaves 21 rows, a height of 3 or less none. Code that
// needs a page of at least one row uses pageRows().
int ViewerScreen::textRows() const { return std::max(term_.size().height - kTopRows - 1, 0); }

size_t ViewerScreen::bytesPerHexRow() const { return widgets::hexBytesPerRow(width()); }

// --- layout and moving

void ViewerScreen::performLayout() {
  const int w = std::max(width(), 1);
  if (dialog_) dialog_->Layout();
  // layoutWidth_ starts at 0 and w is at least 1, so the first call gets past this test.
  if (w == layoutWidth_ && textRows() == layoutRows_) return;
  layoutWidth_ = w;
  layoutRows_ = textRows();
  for (Document* d : {&raw_, json_ ? &*json_ : nullptr}) {
    if (!d) continue;
    // Only the rows depend on the width; the line count is kept, as the breaks are where they
    // were.
    d->rows = TextRows(d->rows.text(), w);
    d->lastTop.reset();
  }
  // The tops stay on the bytes they showed, as row starts of the new width.
  setMode(mode_);
}

size_t ViewerScreen::rowHolding(size_t pos) const {
  const Document& d = doc();
  if (d.rows.size() == 0) return 0;
  pos = std::min(pos, d.rows.size() - 1);
  // Rounds down to a multiple of the row's bytes: with 16 a row, byte 37 is on the row at 32.
  if (mode_ == ViewMode::hex) return pos / bytesPerHexRow() * bytesPerHexRow();
  return d.rows.rowOf(pos);
}

// Worked out on first use and kept in the Document, so whatever changes the width, the height or
// the mode must reset it.
size_t ViewerScreen::lastTop() {
  Document& d = doc();
  if (d.rows.size() == 0) return 0;
  if (!d.lastTop) {
    const size_t back = static_cast<size_t>(pageRows() - 1);
    if (mode_ == ViewMode::hex) {
      const size_t per = bytesPerHexRow(), rows = (d.rows.size() + per - 1) / per;
      // With 100 bytes, 16 a row and a page of 5 there are 7 rows and back is 4, so the top is row
      // 2, byte 32. A value that fits on one page gives 0.
      d.lastTop = (rows > back ? rows - 1 - back : 0) * per;
    } else {
      d.lastTop = d.rows.rowsBack(d.rows.lastRow(), back);
    }
  }
  return *d.lastTop;
}

void ViewerScreen::down(size_t n) {
  Document& d = doc();
  if (d.rows.size() == 0) return;
  if (mode_ == ViewMode::hex) {
    // The count is cut to just over the rows there are, which keeps the product small for a huge
    // n; lastTop() below then sets the real limit.
    d.top += std::min(n, d.rows.size() / bytesPerHexRow() + 1) * bytesPerHexRow();
  } else {
    d.top = d.rows.rowsForward(d.top, n);
  }
  d.top = std::min(d.top, lastTop());
}

void ViewerScreen::up(size_t n) {
  Document& d = doc();
  if (mode_ == ViewMode::hex) {
    const size_t per = bytesPerHexRow();
    // Compares in rows before subtracting, since top is unsigned and would wrap below zero.
    d.top = d.top / per > n ? d.top - n * per : 0;
  } else {
    d.top = d.rows.rowsBack(d.top, n);
  }
}

void ViewerScreen::toEnd() { doc().top = lastTop(); }

size_t ViewerScreen::shownEnd() const {
  const Document& d = doc();
  if (mode_ == ViewMode::hex)
    return std::min(d.top + static_cast<size_t>(textRows()) * bytesPerHexRow(), d.rows.size());
  size_t end = d.top;
  // Text rows hold differing numbers of bytes, so the end is found by walking them one by one,
  // unlike the hex product above.
  for (int i = 0; i < textRows() && end < d.rows.size(); ++i) end = d.rows.rowEnd(end);
  return end;
}

// --- modes

void ViewerScreen::setMode(ViewMode m) {
  // A match is a place in the text shown: the JSON layout's or the value's.
  if ((m == ViewMode::json) != (mode_ == ViewMode::json)) match_.reset();
  // Taken before mode_ changes, because doc() and its top may be another Document's afterwards.
  const bool atMatch = match_ && doc().top == matchTop_;
  // Text and hex share the value's place: the new mode starts at the row holding it.
  mode_ = m;
  Document& d = doc();
  // Text and hex share raw_ but not their row starts, so a last top kept from one is wrong in the
  // other. It has to go before lastTop() is asked below.
  d.lastTop.reset();
  d.top = rowHolding(d.top);
  d.top = std::min(d.top, lastTop());
  if (atMatch) matchTop_ = d.top;  // still the screen that find put up
}

void ViewerScreen::toggleHex() { setMode(mode_ == ViewMode::hex ? ViewMode::text : ViewMode::hex); }

// The value is laid out at most once with success: json_ then stays for later switches. A failure
// stays in jsonError_ and is shown again without another read, while a layout stopped by Esc
// leaves neither, so the next J starts afresh.
void ViewerScreen::toggleJson() {
  if (mode_ == ViewMode::json) return setMode(ViewMode::text);
  if (json_) return setMode(ViewMode::json);
  if (jsonError_.empty() && value_.size() > jsonValueLimit)
    jsonError_ =
        "Too long for the JSON view (over " + std::to_string(jsonValueLimit >> 20) + " MiB)";
  if (!jsonError_.empty()) {
    message_ = jsonError_;
    return;
  }
  jsonLayout_ = std::make_unique<JsonLayout>(value_, jsonTextLimit);
  taskStarted_ = true;
  message_ = "Reading JSON... (Esc stops)";
}

void ViewerScreen::finishJson() {
  // The outcome is taken out before the layout is destroyed; with jsonLayout_ gone,
  // layingOutJson() turns false and the job ends.
  PrettyJson pretty = jsonLayout_->take();
  jsonLayout_.reset();
  if (!pretty.ok) {
    jsonError_ = message_ = std::move(pretty.error);
    return;
  }
  message_.clear();
  // json_ holds views into jsonText_, so the string must be in its final place first and must not
  // change while json_ exists.
  jsonText_ = std::move(pretty.text);
  json_.emplace(jsonText_, std::max(width(), 1));
  match_.reset();  // a match is a place in the text shown
  setMode(ViewMode::json);
}

// --- finding

void ViewerScreen::openFindDialog() {
  const int W = width(), H = term_.size().height;
  // Half the screen but at least 24 cells, and never wider than the screen: a width of 30 gives 24
  // at column 3, a width of 20 gives 20 at column 0.
  const int w = std::min(W, std::max(W / 2, 24)), h = 6;
  dialog_ = widgets::CreateInputModal("", W / 2 - w / 2, std::max(H / 2 - h, 0), w, h, 8, 1);
  dialog_->SetTitle(widgets::AlignText("Find:", dialog_->width, widgets::TextAlignment::center));
  dialog_->SetValue(searchText_);
  dialog_->input->anyText = true;  // a text in any script, matched as its UTF-8 bytes
  dialog_->Show();
}

void ViewerScreen::startFind(FindDirection direction, bool again) {
  const Document& d = doc();
  // A match merely in view is no place to start from: the user may have moved back above it.
  const bool pastMatch = again && match_ && d.top == matchTop_;
  // Forward takes matches at or after from, so it needs the + 1 to leave the current match;
  // backward takes only those before from, so the match itself will do.
  const size_t from = !pastMatch                            ? d.top
                      : direction == FindDirection::forward ? *match_ + 1
                                                            : *match_;
  find_.emplace(shown(), searchText_, from, direction);
  taskStarted_ = true;
  message_ = "Finding... (Esc stops)";
}

void ViewerScreen::finishFind() {
  const std::optional<FindResult> r = find_->result();
  find_.reset();
  if (!r) {
    message_ = "Not found: " + searchText_;
    return;
  }
  match_ = r->at;
  matchSize_ = searchText_.size();
  Document& d = doc();
  // A match near the end is shown below the top row, as the top stops at lastTop(). matchTop_
  // records the top after that limit, since startFind() compares it with the real one.
  d.top = std::min(rowHolding(r->at), lastTop());
  matchTop_ = d.top;
  message_ = r->wrapped ? "Search wrapped" : "";
}

ScreenIndex ViewerScreen::handleDialogKey(const term::Event& event) {
  dialog_->HandleEvent(event);
  if (!dialog_->IsDone()) return ScreenIndex::opened;
  // The answer and the text are read before the dialog is destroyed. A cancelled or empty entry
  // leaves the earlier searchText_ for n and N.
  const bool accepted = dialog_->IsAccepted();
  const std::string text = dialog_->GetValue();
  dialog_.reset();
  if (accepted && !text.empty()) {
    searchText_ = text;
    startFind(FindDirection::forward, false);
  }
  return ScreenIndex::opened;
}

void ViewerScreen::handlePasteEvent(const term::Event& event) {
  if (dialog_) dialog_->HandleEvent(event);
}

bool ViewerScreen::handleMouseEvent(const term::Event& event) {
  if (dialog_) return false;
  if (event.button == term::MouseButton::wheelDown)
    down(kWheelRows);
  else if (event.button == term::MouseButton::wheelUp)
    up(kWheelRows);
  else
    return false;
  return true;
}

// Only the shown Document's lines count here, so a switch to or from JSON can bring new work.
bool ViewerScreen::hasPendingWork() { return find_ || jsonLayout_ || !doc().lines.done(); }

namespace {

// The viewer's work as a job: a find or a layout (a task), or the line count (settling).
class ViewerJob : public Job {
 public:
  // Holds the screen by reference, so the screen must outlive the job.
  ViewerJob(ViewerScreen& screen, JobKind kind, std::function<void()> stop)
      : screen_(screen), kind_(kind), stop_(std::move(stop)) {}
  JobKind kind() const override { return kind_; }
  bool step(Clock::time_point deadline) override {
    screen_.doPendingWork(deadline);
    // A task is over once its find or layout is gone, even if lines are still uncounted; those are
    // left to a settling job.
    return kind_ == JobKind::task ? !screen_.finding() && !screen_.layingOutJson()
                                  : !screen_.hasPendingWork();
  }
  bool cancel() override {
    // For a settling job this changes nothing, as stopTask() returns at once when neither a find
    // nor a layout runs.
    stop_();
    return true;
  }

 private:
  ViewerScreen& screen_;
  JobKind kind_;
  std::function<void()> stop_;
};

}  // namespace

std::unique_ptr<Job> ViewerScreen::takeJob() {
  // The exchange clears the flag, so one key press yields one task; the second test drops a flag
  // whose work has already ended.
  const bool task = std::exchange(taskStarted_, false) && (find_ || jsonLayout_);
  if (!task && !hasPendingWork()) return nullptr;
  // stopTask() is private, so the job gets it as a lambda made inside the class.
  return std::make_unique<ViewerJob>(*this, task ? JobKind::task : JobKind::settling,
                                     [this] { stopTask(); });
}

void ViewerScreen::stopTask() {
  if (!find_ && !jsonLayout_) return;
  // The message is chosen first, while find_ still tells which of the two was running.
  message_ = find_ ? "Search stopped" : "JSON view stopped";
  find_.reset();
  jsonLayout_.reset();
}

void ViewerScreen::doPendingWork() { doPendingWork(std::chrono::steady_clock::now() + kWorkSlice); }

// Does one kind of work a call: layout, then find, then line count. The first two never run
// together, because the keys that start them are ignored while either runs.
void ViewerScreen::doPendingWork(std::chrono::steady_clock::time_point deadline) {
  if (jsonLayout_) {
    if (jsonLayout_->layOutUntil(deadline))
      finishJson();
    else
      message_ = "Reading JSON... " + std::to_string(jsonLayout_->percent()) + "% (Esc stops)";
    return;
  }
  if (find_) {
    // The step comes before the clock is read, so even a deadline already past moves the find on
    // by one slice. ended() then tells a finished search from one out of time.
    while (!find_->step() && std::chrono::steady_clock::now() < deadline) {
    }
    if (find_->ended())
      finishFind();
    else
      message_ = "Finding... " + std::to_string(find_->percent()) + "% (Esc stops)";
    return;
  }
  doc().lines.countUntil(deadline);
}

// --- keys

ScreenIndex ViewerScreen::handleKeyEvent(const term::Event& event) {
  if (event.type != term::EventType::key) return ScreenIndex::opened;
  if (dialog_) return handleDialogKey(event);
  const size_t page = static_cast<size_t>(pageRows());
  if (find_ || jsonLayout_) {
    // The keys that move go on; Esc stops the work, and the other keys are its.
    if (event.key == term::keyEsc) {
      // Esc only ends the work here; it takes another Esc to go back to the browser.
      stopTask();
      return ScreenIndex::opened;
    }
    switch (event.ch) {
      case U'j': return down(1), ScreenIndex::opened;
      case U'k': return up(1), ScreenIndex::opened;
      case U'g': return toStart(), ScreenIndex::opened;
      case U'G': return toEnd(), ScreenIndex::opened;
      default: break;
    }
    if (event.ch == 0 && event.key != term::keyArrowLeft) moveByKey(event.key, page);
    return ScreenIndex::opened;
  }
  // A message lasts until the next key handled here; the actions below may set a new one.
  message_.clear();
  switch (event.ch) {
    case U'q':
    case U'h': return ScreenIndex::browser;
    case U'j': return down(1), ScreenIndex::opened;
    case U'k': return up(1), ScreenIndex::opened;
    case U'g': return toStart(), ScreenIndex::opened;
    case U'G': return toEnd(), ScreenIndex::opened;
    case U'v': return toggleHex(), ScreenIndex::opened;
    case U'J': return toggleJson(), ScreenIndex::opened;
    case U'/': return openFindDialog(), ScreenIndex::opened;
    case U'n':
    case U'N':
      if (searchText_.empty())
        openFindDialog();
      else
        startFind(event.ch == U'n' ? FindDirection::forward : FindDirection::backward, true);
      return ScreenIndex::opened;
    // Copies the value itself in every mode, not the JSON layout or the hex dump.
    case U'y': return message_ = widgets::copyToClipboard(term_, value_), ScreenIndex::opened;
    default: break;
  }
  switch (event.key) {
    case term::keyEsc:
    case term::keyArrowLeft: return ScreenIndex::browser;
    default: moveByKey(event.key, page); break;
  }
  return ScreenIndex::opened;
}

void ViewerScreen::moveByKey(term::Key key, size_t page) {
  switch (key) {
    case term::keyArrowDown: down(1); break;
    case term::keyArrowUp: up(1); break;
    case term::keyCtrlF:
    case term::keyPgdn:
    case term::keySpace: down(page); break;
    case term::keyCtrlB:
    case term::keyPgup: up(page); break;
    case term::keyHome: toStart(); break;
    case term::keyEnd: toEnd(); break;
    default: break;
  }
}

// --- drawing

std::string ViewerScreen::positionText() const {
  const Document& d = doc();
  const size_t size = d.rows.size();
  if (size == 0) return "empty value";
  // Measured at the end of what is shown, so it reaches 100 when the last row is in view, wherever
  // the top is.
  const std::string percent = "  " + std::to_string(shownEnd() * 100 / size) + "%";
  if (mode_ == ViewMode::hex)
    return "offset " + hexNumber(d.top) + " of " + hexNumber(size) + percent;
  // What is known while the lines are still being counted.
  const std::optional<uint64_t> line = d.lines.lineAt(d.top), lines = d.lines.lines();
  const std::string of =
      lines ? std::to_string(*lines)
            : "≥" + std::to_string(std::max<uint64_t>(d.lines.breaksSoFar(), line.value_or(0)));
  return "line " + (line ? std::to_string(*line) : std::string("?")) + " of " + of + percent;
}

void ViewerScreen::drawScreen(Style style) {
  drawTitleRow(term_, title_, style);
  const size_t w = static_cast<size_t>(std::max(width(), 0));
  // A long path keeps its tail: at width 20, "..." and the last 17 cells.
  const std::string path = widgets::layoutLength(path_) <= w
                               ? path_
                               : "..." + widgets::layoutTail(path_, w > 3 ? w - 3 : 0);
  widgets::DrawStringAtPoint(term_, path, 0, 1, style.defaultFg, style.defaultBg);
  if (mode_ == ViewMode::hex)
    drawHex(style);
  else
    drawText(style);
  drawLastRow(style);
  if (dialog_) dialog_->Draw(term_);
}

void ViewerScreen::drawText(Style style) const {
  const Document& d = doc();
  std::vector<Glyph> glyphs;
  size_t row = d.top;
  for (int y = kTopRows; y < kTopRows + textRows() && row < d.rows.size(); ++y) {
    const size_t end = d.rows.glyphs(row, glyphs);
    for (const Glyph& g : glyphs) {
      // True when the glyph's bytes overlap the match: for a match at 10 of size 3, bytes 10 to 12
      // light up and 13 does not. A match that wraps is thus lit on each row it touches.
      const bool matched = match_ && g.at < *match_ + matchSize_ && g.at + g.bytes > *match_;
      const term::Attribute bg = matched ? style.cursorBg : style.defaultBg;
      if (g.look == Look::escape) {
        widgets::DrawStringAtPoint(term_, escapeText(d.rows.text().substr(g.at, g.bytes), g.ch),
                                   g.column, y, matched ? style.cursorFg : escapeFg, bg);
      } else {
        const term::Attribute fg = matched ? style.cursorFg : style.defaultFg;
        // A tab comes as a space of several cells, each of which is set so that a highlight covers
        // it whole; other characters are set once, at their first cell.
        for (int c = 0; c < (g.ch == U' ' ? g.cells : 1); ++c)
          term_.setCell(g.column + c, y, g.ch, fg, bg);
      }
    }
    row = end;
  }
}

void ViewerScreen::drawHex(Style style) const {
  const size_t per = bytesPerHexRow();
  // Hex always shows the value, so raw_ is used directly. On the last row substr stops at the
  // value's end.
  size_t offset = raw_.top;
  for (int y = kTopRows; y < kTopRows + textRows() && offset < value_.size(); ++y, offset += per)
    widgets::DrawStringAtPoint(term_, widgets::hexRow(offset, value_.substr(offset, per), per), 0,
                               y, style.defaultFg, style.defaultBg);
}

void ViewerScreen::drawLastRow(Style style) const {
  const int w = width(), y = term_.size().height - 1;
  // The position keeps its place at the right; the message or hint takes what is left.
  const std::string position = positionText();
  const int x = std::max(w - static_cast<int>(widgets::layoutLength(position)), 0);
  // The conditional makes a new string in either case, and binding it to the reference keeps it
  // alive to the end of the function.
  const std::string& left = message_.empty() ? std::string(viewerHint) : message_;
  // One cell less than x leaves a gap: with a width of 40 and a position of 12 cells, x is 28 and
  // the message gets 27.
  const size_t room = static_cast<size_t>(std::max(x - 1, 0));
  widgets::DrawStringAtPoint(term_, widgets::layoutHead(left, room), 0, y, style.titleFg,
                             style.titleBg);
  // Clears from the message's end to the right edge, so the position must be drawn after it.
  widgets::FillWithChar(term_, U' ',
                        static_cast<int>(widgets::layoutLength(widgets::layoutHead(left, room))), y,
                        w - 1, y, style.titleFg, style.titleBg);
  widgets::DrawStringAtPoint(term_, position, x, y, style.titleFg, style.titleBg);
}

}  // namespace viewer
