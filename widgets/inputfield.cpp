#include "widgets/inputfield.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>

#include "base/utf8.h"
#include "term/cell_width.h"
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

namespace {

// Where the code point holding s[i] starts and ends (a stray byte is one of its own).
std::pair<size_t, size_t> codePointAround(std::string_view s, size_t i) {
  size_t start = i;
  while (start > 0 && i - start < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t end = start;
  base::decodeUtf8(s, end);
  if (end <= i) return {i, i + 1};  // s[i] belongs to no sequence that starts before it
  return {start, end};
}

bool wideAt(std::string_view s, size_t start) { return term::cellWidth(base::decodeUtf8(s, start)) == 2; }

// Where the character holding s[i] starts; s.size() for i at the end.
size_t characterStart(std::string_view s, size_t i) {
  return i < s.size() ? codePointAround(s, i).first : s.size();
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Where the word before i starts: spaces just before i are passed over, then everything up
// to the space before the word. Spaces and line breaks are single bytes, so this start and
// i both lie on character boundaries when i does.
size_t wordStart(std::string_view s, size_t i) {
  while (i > 0 && isSpace(s[i - 1])) --i;
  while (i > 0 && !isSpace(s[i - 1])) --i;
  return i;
}

enum class FieldEdit : uint8_t { toStart, toEnd, deleteCharacter, deleteToEnd, deleteWord };

struct FieldBinding {
  FieldKey help;
  FieldEdit edit;
};

constexpr FieldBinding kFieldBindings[] = {
    {{term::keyCtrlA, "ctrl+a", "field: to start"}, FieldEdit::toStart},
    {{term::keyHome, "home", "field: to start"}, FieldEdit::toStart},
    {{term::keyCtrlE, "ctrl+e", "field: to end"}, FieldEdit::toEnd},
    {{term::keyEnd, "end", "field: to end"}, FieldEdit::toEnd},
    {{term::keyDelete, "del", "field: delete char"}, FieldEdit::deleteCharacter},
    {{term::keyCtrlK, "ctrl+k", "field: delete to end"}, FieldEdit::deleteToEnd},
    {{term::keyCtrlW, "ctrl+w", "field: delete word"}, FieldEdit::deleteWord},
};

constexpr auto kFieldKeys = [] {
  std::array<FieldKey, std::size(kFieldBindings)> keys{};
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = kFieldBindings[i].help;
  return keys;
}();

}  // namespace

std::span<const FieldKey> fieldKeys() { return kFieldKeys; }

std::string fieldSlice(std::string_view s, size_t begin, size_t end) {
  std::string out(s.substr(begin, end - begin));
  if (out.empty()) return out;
  // The bytes of a two-cell character on the far side of a cut: spaces, one per byte, as the
  // layout counts them.
  if (const auto [start, stop] = codePointAround(s, begin); start < begin && wideAt(s, start))
    out.replace(0, std::min(stop, end) - begin, std::min(stop, end) - begin, ' ');
  if (const auto [start, stop] = codePointAround(s, end - 1); stop > end && wideAt(s, start)) {
    const size_t from = std::max(start, begin) - begin;
    out.replace(from, out.size() - from, out.size() - from, ' ');
  }
  return out;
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

void InputField::erase(size_t from, size_t to) {
  value.erase(from, to - from);
  cursor = -static_cast<int>(std::min<size_t>(value.size() - from, INT_MAX));
}

bool InputField::editByKey(term::Key key) {
  const auto* b =
      std::ranges::find(kFieldBindings, key, [](const FieldBinding& f) { return f.help.key; });
  if (b == std::end(kFieldBindings)) return false;
  // The cursor may stand inside a character (Backspace and the arrows go by bytes): its
  // character's start is where the edits begin.
  const size_t at = characterStart(value, position());
  switch (b->edit) {
    case FieldEdit::toStart:
      cursor = -static_cast<int>(std::min<size_t>(value.size(), INT_MAX));
      break;
    case FieldEdit::toEnd: cursor = 0; break;
    case FieldEdit::deleteCharacter:
      if (at < value.size()) erase(at, codePointAround(value, at).second);
      break;
    case FieldEdit::deleteToEnd: erase(at, value.size()); break;
    case FieldEdit::deleteWord: erase(wordStart(value, at), at); break;
  }
  return true;
}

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
  if (editByKey(event.key)) return;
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
      if (KeyIsAlphaNumeric(event) || KeyIsSymbol(event) || (anyText && KeyIsPrintable(event)))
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
  const Point at = DrawStringAtPoint(t, fieldSlice(v, p - keepBefore, p), x0, y0, fg, bg);
  t.setCell(at.x, at.y, cursorChar, cursorFg, cursorBg);
  if (p < v.size()) DrawStringAtPoint(t, fieldSlice(v, p + 1, p + 1 + keepAfter), at.x + 1, at.y, fg, bg);
}

// Rows of maxWidth bytes from the inner top-left cell: the text before the cursor, the
// cursor cell (on the next row when the last one is full), then the rest.
void InputField::drawWrapped(term::Terminal& t, int x0, int y0, int maxWidth,
                             std::string_view before, char32_t cursorChar,
                             std::string_view after) {
  const size_t w = static_cast<size_t>(maxWidth);
  int row = y0;
  size_t col = 0;
  const std::string_view v = value;
  // The bytes [begin, end) of the value, row by row.
  auto flow = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end;) {
      if (col == w) col = 0, ++row;
      const size_t n = std::min(w - col, end - i);
      DrawStringAtPoint(t, fieldSlice(v, i, i + n), x0 + static_cast<int>(col), row, fg, bg);
      i += n;
      col += n;
    }
  };
  flow(0, before.size());
  if (col == w) col = 0, ++row;
  t.setCell(x0 + static_cast<int>(col), row, cursorChar, cursorFg, cursorBg);
  ++col;
  if (!after.empty()) flow(v.size() - after.size(), v.size());
}

}  // namespace widgets
