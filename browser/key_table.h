// A screen's keys as one table: every entry is one line of help (or none) with all the keys
// that do it, what they do and where they work. Dispatch, the About screen and the list of
// every key read it, so a key and its help line cannot disagree. The browser's own table is
// browser/browse_keys.h.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/key_help.h"
#include "shell/key_list.h"
#include "shell/screen.h"
#include "term/terminal.h"

// One key: a printable character (ch), else a special key, else a press of a mouse button
// (or a step of the wheel). shown is its name in the help, empty when the help does not
// name it. A chord with apart set is named on a help line of its own in that list, with
// the binding's description, beside the binding's other chords of that list: a key added
// to a binding whose help line stays as it was. listed names a chord the help does not
// name in the list of every key ('H'); a chord with neither name is in neither.
struct KeyChord {
  char32_t ch = 0;
  term::Key key = 0;
  std::string_view shown = {};
  std::optional<HelpList> apart = std::nullopt;
  term::MouseButton button = term::MouseButton::none;
  std::string_view listed = {};

  bool matches(const term::Event& e) const {
    if (button != term::MouseButton::none)
      return e.type == term::EventType::mouse && e.button == button &&
             e.action == term::MouseAction::press;
    if (e.type != term::EventType::key) return false;
    return ch ? e.ch == static_cast<int32_t>(ch) : e.key == key;
  }
};

// Where a binding works: only on an open file, or also on the screen of a file that could
// not be opened.
enum class KeyScope : uint8_t { openFile, anyFile };

// A binding of the keys of a screen of type Target.
template <class Target>
struct KeyBinding {
  std::vector<KeyChord> chords;
  // Called with the key that matched, which tells the chords of an entry apart.
  ScreenIndex (*action)(Target& screen, const term::Event& event);
  std::optional<HelpList> list;  // none: the help does not list it
  std::string_view description;
  KeyScope scope = KeyScope::openFile;
};

// Whether a binding of chords in scope matches event where the screen is (openFile: a
// file is open).
bool bindingMatches(const std::vector<KeyChord>& chords, KeyScope scope, const term::Event& event,
                    bool openFile);
// Adds the help lines of one binding to lines: its own line, then one for each list its
// chords apart name, each the names of its chords joined by ",".
void addHelpLines(std::vector<HelpLine>& lines, const std::vector<KeyChord>& chords,
                  std::optional<HelpList> list, std::string_view description);
// Adds the line of one binding to the list of every key: all its chords (as the help shows
// them, else as listed); none for a binding without a description or names.
void addKeyLine(std::vector<KeyLine>& lines, const std::vector<KeyChord>& chords,
                std::string_view description);
// The input fields' editing keys: as help lines, and as lines of the list of every key
// (those that do the same on one line).
void addFieldHelpLines(std::vector<HelpLine>& lines);
void addFieldKeyLines(std::vector<KeyLine>& lines);

// The first binding of table that event matches and that works where the screen is
// (openFile: a file is open); none when there is none.
template <class Target>
const KeyBinding<Target>* findBinding(std::span<const KeyBinding<Target>> table,
                                      const term::Event& event, bool openFile) {
  for (const KeyBinding<Target>& b : table)
    if (bindingMatches(b.chords, b.scope, event, openFile)) return &b;
  return nullptr;
}

// The table's help lines in its order; a binding's line comes before its chords' lines
// apart.
template <class Target>
std::vector<HelpLine> helpLines(std::span<const KeyBinding<Target>> table) {
  std::vector<HelpLine> lines;
  for (const KeyBinding<Target>& b : table) addHelpLines(lines, b.chords, b.list, b.description);
  return lines;
}

// The list of every key ('H'): a line for each binding with a description, in the table's
// order; then the input fields' editing keys.
template <class Target>
std::vector<KeyLine> keyList(std::span<const KeyBinding<Target>> table) {
  std::vector<KeyLine> lines;
  for (const KeyBinding<Target>& b : table) addKeyLine(lines, b.chords, b.description);
  addFieldKeyLines(lines);
  return lines;
}
