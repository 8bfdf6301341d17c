#include "widgets/inputfield.h"

#include <algorithm>
#include <climits>

#include "base/utf8.h"
#include "widgets/util.h"

namespace widgets {

std::unique_ptr<InputField> CreateInputField(int x, int y, int w, int h, Attribute fg,
                                             Attribute bg) {
  auto f = std::make_unique<InputField>();
  f->x = x;
  f->y = y;
  f->width = w;
  f->height = h;
  f->fg = fg;
  f->bg = bg;
  f->cursorFg = bg;
  f->cursorBg = fg;
  return f;
}

std::pair<size_t, size_t> fitAroundCursor(size_t before, size_t after, int maxWidth) {
  // Shrinking the longer side one byte at a time (before on a tie) until the two sides
  // and the cursor cell fit ends here: the shorter side stays whole when it is at most
  // half the room, otherwise both get half, before the smaller half.
  const size_t room = maxWidth > 1 ? static_cast<size_t>(maxWidth - 1) : 0;
  if (before + after <= room) return {before, after};
  const size_t shorter = std::min(before, after);
  if (2 * shorter <= room) {
    return before <= after ? std::pair{before, room - before} : std::pair{room - after, after};
  }
  return {room / 2, room - room / 2};
}

void InputField::SetValue(std::string s) {
  value = std::move(s);
  position();
}

size_t InputField::position() {
  // The cursor is an int; a value longer than it can count is edited near its end.
  const int len = static_cast<int>(std::min<size_t>(value.size(), INT_MAX));
  cursor = std::clamp(cursor, -len, 0);
  return value.size() - static_cast<size_t>(-static_cast<long long>(cursor));
}

void InputField::insert(std::string_view text) { value.insert(position(), text); }

void InputField::Paste(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 ? b != 0x7F : (b == '\n' || b == '\t')) kept += c;
  }
  insert(kept);
}

void InputField::HandleEvent(const term::Event& event) {
  if (event.type == term::EventType::paste) {
    Paste(event.text);
    return;
  }
  const size_t p = position();
  switch (event.key) {
    case term::keyBackspace:
    case term::keyBackspace2:
      if (p > 0) value.erase(p - 1, 1);
      break;
    case term::keyArrowLeft:
      if (p > 0) --cursor;
      break;
    case term::keyArrowRight:
      if (cursor < 0) ++cursor;
      break;
    case term::keyCtrlU:
      value.erase(0, p);
      break;
    case term::keyTab:
      insert("\t");
      break;
    case term::keyEnter:
      if (multiline) insert("\n");
      break;
    case term::keySpace:
      insert(" ");
      break;
    default:
      if (KeyIsAlphaNumeric(event) || KeyIsSymbol(event))
        insert(base::encodeUtf8(static_cast<char32_t>(event.ch)));
      break;
  }
}

void InputField::Draw(term::Terminal& t) {
  int maxWidth = width;
  int x0 = x, y0 = y;
  if (bordered) {
    DrawBorder(t, x, y, x + width, y + height, fg, bg);
    --maxWidth;
    ++x0;
    ++y0;
  }

  // Split at the cursor: the cursor cell shows the byte under it, or a space at the end.
  const std::string_view v = value;
  const size_t p = position();
  std::string_view before = v.substr(0, p);
  char32_t cursorChar = U' ';
  std::string_view after;
  if (p < v.size()) {
    cursorChar = static_cast<unsigned char>(v[p]);
    after = v.substr(p + 1);
  }

  if (wrap && maxWidth > 0) {
    drawWrapped(t, x0, y0, maxWidth, before, cursorChar, after);
    return;
  }
  const auto [keepBefore, keepAfter] = fitAroundCursor(before.size(), after.size(), maxWidth);
  before.remove_prefix(before.size() - keepBefore);
  after = after.substr(0, keepAfter);
  const Point at = DrawStringAtPoint(t, before, x0, y0, fg, bg);
  t.setCell(at.x, at.y, cursorChar, cursorFg, cursorBg);
  DrawStringAtPoint(t, after, at.x + 1, at.y, fg, bg);
}

// Rows of maxWidth bytes from the inner top-left cell: the text before the cursor, the
// cursor cell (on the next row when the last one is full), then the rest.
void InputField::drawWrapped(term::Terminal& t, int x0, int y0, int maxWidth,
                             std::string_view before, char32_t cursorChar,
                             std::string_view after) {
  const size_t w = static_cast<size_t>(maxWidth);
  int row = y0;
  size_t col = 0;
  auto flow = [&](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      if (col == w) col = 0, ++row;
      const size_t n = std::min(w - col, s.size() - i);
      DrawStringAtPoint(t, s.substr(i, n), x0 + static_cast<int>(col), row, fg, bg);
      i += n;
      col += n;
    }
  };
  flow(before);
  if (col == w) col = 0, ++row;
  t.setCell(x0 + static_cast<int>(col), row, cursorChar, cursorFg, cursorBg);
  ++col;
  flow(after);
}

}  // namespace widgets
