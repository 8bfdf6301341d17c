// The readers of a key table: dispatch, the help lines and the list of every key.
#include "browser/key_table.h"

#include <algorithm>

#include "widgets/inputfield.h"

// One matching chord is enough. With no file open, a binding of any scope but anyFile is turned
// down before its chords are looked at.
bool bindingMatches(const std::vector<KeyChord>& chords, KeyScope scope, const term::Event& event,
                    bool openFile) {
  if (!openFile && scope != KeyScope::anyFile) return false;
  return std::ranges::any_of(chords, [&](const KeyChord& c) { return c.matches(event); });
}

void addHelpLines(std::vector<HelpLine>& lines, const std::vector<KeyChord>& chords,
                  std::optional<HelpList> list, std::string_view description) {
  // The binding's own line, then one a list its chords apart name, in the chords' order.
  const size_t first = lines.size();
  // Pushed before any chord is read, so a binding with a list gets its line even when no chord
  // adds a key to it.
  if (list) lines.push_back({*list, {}, std::string(description)});
  for (const KeyChord& c : chords) {
    // A chord needs a text to show and a list to go to, its own or the binding's.
    if (c.shown.empty() || (!c.apart && !list)) continue;
    const HelpList into = c.apart.value_or(*list);
    // The search begins at this binding's first line, so an earlier binding's line in the same
    // list is never joined. Chords "j", "x" and "Down", the last one apart, give "j,x" in the
    // binding's list and "Down" in the other.
    auto line = std::find_if(lines.begin() + static_cast<ptrdiff_t>(first), lines.end(),
                             [into](const HelpLine& l) { return l.list == into; });
    // Inserting may move the vector's storage, so the iterator is taken anew from insert; first is
    // an index for the same reason.
    if (line == lines.end()) line = lines.insert(lines.end(), {into, {}, std::string(description)});
    if (!line->keys.empty()) line->keys += ',';
    line->keys += c.shown;
  }
}

// Unlike the help lines, this gives at most one line a binding, and a chord without a shown name
// can still appear under its listed one.
void addKeyLine(std::vector<KeyLine>& lines, const std::vector<KeyChord>& chords,
                std::string_view description) {
  KeyLine line{{}, std::string(description)};
  for (const KeyChord& c : chords) {
    const std::string_view name = c.shown.empty() ? c.listed : c.shown;
    if (name.empty()) continue;
    if (!line.keys.empty()) line.keys += ',';
    line.keys += name;
  }
  // A binding with no named chord or no description leaves no line.
  if (!line.keys.empty() && !line.description.empty()) lines.push_back(std::move(line));
}

// One line for each field key, with equal descriptions left unmerged.
void addFieldHelpLines(std::vector<HelpLine>& lines) {
  for (const widgets::FieldKey& k : widgets::fieldKeys())
    lines.push_back({HelpList::fieldEditing, std::string(k.shown), std::string(k.description)});
}

void addFieldKeyLines(std::vector<KeyLine>& lines) {
  for (const widgets::FieldKey& k : widgets::fieldKeys()) {
    // Only neighbours merge: descriptions A, A, B, A end as three lines. The first field key can
    // also join a line that was in the list before the call, if the descriptions are equal.
    if (!lines.empty() && lines.back().description == k.description)
      lines.back().keys += "," + std::string(k.shown);
    else
      lines.push_back({std::string(k.shown), std::string(k.description)});
  }
}
