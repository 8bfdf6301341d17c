// A one-line text editor in the cell grid. Draws by bytes and edits by bytes, except for
// the keys of fieldKeys, which take whole characters; the cursor counts back from the end
// of the value, so text inserted or removed before it needs no adjustment.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "term/terminal.h"

namespace widgets {

using term::Attribute;

struct InputField {
  std::string id;
  std::string value;
  int x = 0;
  int y = 0;
  int width = 0;   // bordered: the frame spans x .. x + width
  int height = 0;  // bordered: the frame spans y .. y + height
  // Bytes back from the end: 0 = after the last byte, -len(value) = before the first.
  // Invariant kept by every operation: -len(value) <= cursor <= 0.
  int cursor = 0;
  Attribute fg = 0;
  Attribute bg = 0;
  Attribute cursorFg = 0;
  Attribute cursorBg = 0;
  bool bordered = false;
  bool wrap = false;
  bool multiline = false;
  bool tabSkip = false;
  // Every printable code point is typed in, not only ASCII letters, digits and symbols.
  bool anyText = false;

  const std::string& GetValue() const { return value; }
  // Also brings the cursor back into range for a shorter value.
  void SetValue(std::string s);
  bool IsMultiline() const { return multiline; }
  void SetY(int newY) { y = newY; }
  // Applies one key event, or inserts a paste's text at the cursor.
  void HandleEvent(const term::Event& event);
  // Inserts text at the cursor as one edit: line breaks and tabs are kept, other control
  // characters dropped.
  void Paste(std::string_view text);
  void Draw(term::Terminal& t);

 private:
  // Byte position of the cursor from the start, after clamping the cursor into range
  // (value and cursor are open fields and may have been set apart).
  size_t position();
  void insert(std::string_view text);
  // One of fieldKeys; false for any other key.
  bool editByKey(term::Key key);
  // Removes the bytes [from, to) and puts the cursor at from.
  void erase(size_t from, size_t to);
  void drawWrapped(term::Terminal& t, int x0, int y0, int maxWidth, std::string_view before,
                   char32_t cursorChar, std::string_view after);
};

// The keys a field takes beyond typing, Backspace, ←, →, Ctrl+U and Tab, which work on
// bytes: these move and delete whole UTF-8 characters (a byte that starts none counts as
// one), so that none is ever cut in half. One line of help each: the key as shown, what it
// does.
struct FieldKey {
  term::Key key = 0;
  std::string_view shown;
  std::string_view description;
};
std::span<const FieldKey> fieldKeys();

// How many bytes before and after the cursor a text area of maxWidth cells (the cursor
// cell included) shows: the longer side is cut first, keeping the bytes next to the cursor.
std::pair<size_t, size_t> fitAroundCursor(size_t before, size_t after, int maxWidth);

// The bytes [begin, end) of s as a field draws them: the bytes of a two-cell character cut
// at either end become spaces, one per byte; every other byte stays.
std::string fieldSlice(std::string_view s, size_t begin, size_t end);

// A field at (x, y) of size w x h in fg on bg; the cursor cell shows inverted.
std::unique_ptr<InputField> CreateInputField(int x, int y, int w, int h, Attribute fg,
                                             Attribute bg);

}  // namespace widgets
