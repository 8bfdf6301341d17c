#include "widgets/inputfield.h"

#include <algorithm>

#include "term/utf8.h"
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

void InputField::SetValue(std::string s) {
  value = std::move(s);
  position();
}

size_t InputField::position() {
  const int len = static_cast<int>(value.size());
  cursor = std::clamp(cursor, -len, 0);
  return static_cast<size_t>(len + cursor);
}

void InputField::insert(std::string_view text) { value.insert(position(), text); }

bool InputField::HandleEvent(const term::Event& event) {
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
        insert(term::encodeUtf8(static_cast<char32_t>(event.ch)));
      break;
  }
  return true;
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
  const size_t p = position();
  std::string before = value.substr(0, p);
  char32_t cursorChar = U' ';
  std::string after;
  if (p < value.size()) {
    cursorChar = static_cast<unsigned char>(value[p]);
    after = value.substr(p + 1);
  }

  if (wrap && maxWidth > 0) {
    drawWrapped(t, x0, y0, maxWidth, before, cursorChar, after);
    return;
  }
  // Shrink the longer side until before, the cursor cell and after fit.
  while (static_cast<long>(before.size() + after.size()) + 1 > maxWidth) {
    if (before.size() >= after.size()) {
      if (before.empty()) break;
      before.erase(0, 1);
    } else {
      after.pop_back();
    }
  }
  const Point at = DrawStringAtPoint(t, before, x0, y0, fg, bg);
  t.setCell(at.x, at.y, cursorChar, cursorFg, cursorBg);
  DrawStringAtPoint(t, after, at.x + 1, at.y, fg, bg);
}

// Rows of maxWidth bytes from the inner top-left cell: the text before the cursor, the
// cursor cell (on the next row when the last one is full), then the rest.
void InputField::drawWrapped(term::Terminal& t, int x0, int y0, int maxWidth,
                             const std::string& before, char32_t cursorChar,
                             const std::string& after) {
  const size_t w = static_cast<size_t>(maxWidth);
  int row = y0;
  size_t col = 0;
  auto flow = [&](const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      if (col == w) col = 0, ++row;
      const size_t n = std::min(w - col, s.size() - i);
      DrawStringAtPoint(t, std::string_view(s).substr(i, n), x0 + static_cast<int>(col), row, fg,
                        bg);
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
