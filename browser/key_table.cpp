// The browse key table and its two readers, dispatch and the help lines.
#include "browser/key_table.h"

#include "browser/screen.h"

const KeyBinding* findBinding(std::span<const KeyBinding> table, const term::Event& event,
                              bool openFile) {
  for (const KeyBinding& b : table) {
    if (!openFile && b.scope != KeyScope::anyFile) continue;
    for (const KeyChord& c : b.chords)
      if (c.matches(event)) return &b;
  }
  return nullptr;
}

std::vector<HelpLine> helpLines(std::span<const KeyBinding> table) {
  std::vector<HelpLine> lines;
  for (const KeyBinding& b : table) {
    if (!b.list) continue;
    HelpLine line{*b.list, {}, std::string(b.description)};
    for (const KeyChord& c : b.chords) {
      if (c.shown.empty()) continue;
      if (!line.keys.empty()) line.keys += ',';
      line.keys += c.shown;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<HelpLine> BrowserScreen::keyHelp() const { return helpLines(keyTable()); }

std::span<const KeyBinding> BrowserScreen::keyTable() {
  using S = BrowserScreen;
  using E = term::Event;
  constexpr ScreenIndex stay = ScreenIndex::browser;
  constexpr auto movement = HelpList::movement, editing = HelpList::editing,
                 finding = HelpList::finding, viewing = HelpList::viewing;
  static const std::vector<KeyBinding> table = {
      // Movement.
      {{{U'h', 0, "h"}, {0, term::keyArrowLeft, "←"}},
       [](S& s, const E&) { return s.closeBucketOrGoToParent(), stay; },
       movement,
       "close parent"},
      {{{U'j', 0, "j"}, {0, term::keyArrowDown, "↓"}},
       [](S& s, const E&) { return s.moveCursorDown(), stay; },
       movement,
       "down"},
      {{{U'k', 0, "k"}, {0, term::keyArrowUp, "↑"}},
       [](S& s, const E&) { return s.moveCursorUp(), stay; },
       movement,
       "up"},
      {{{U'l', 0, "l"}, {0, term::keyArrowRight, "→"}},
       [](S& s, const E&) { return s.openOrEditItem(true), stay; },
       movement,
       "open item"},
      {{{U'g', 0, "g"}},
       [](S& s, const E&) { return s.cursor_ = s.tree().getNextVisiblePath({}), stay; },
       movement,
       "goto top"},
      {{{U'G', 0, "G"}},
       [](S& s, const E&) { return s.cursor_ = s.tree().getPrevVisiblePath({}), stay; },
       movement,
       "goto bottom"},
      {{{0, term::keyCtrlF, "ctrl+f"}},
       [](S& s, const E&) { return s.jumpCursorDown(s.height() / 2), stay; },
       movement,
       "jump down"},
      {{{0, term::keyCtrlB, "ctrl+b"}},
       [](S& s, const E&) { return s.jumpCursorUp(s.height() / 2), stay; },
       movement,
       "jump up"},
      {{{0, term::keyEnter, ""}},
       [](S& s, const E&) { return s.openOrEditItem(false), stay; },
       {},
       "open or edit"},
      {{{0, term::keyCtrlR, ""}},
       [](S& s, const E&) { return s.refreshDatabase(), stay; },
       {},
       "reload"},
      // Editing.
      {{{U'p', 0, "p"}, {U'P', 0, "P"}},
       [](S& s, const E& e) {
         return (e.ch == U'P' ? s.startInsertItemAtParent(ItemType::pair)
                              : s.startInsertItem(ItemType::pair)),
                stay;
       },
       editing,
       "create pair/at parent"},
      {{{U'b', 0, "b"}, {U'B', 0, "B"}},
       [](S& s, const E& e) {
         return (e.ch == U'B' ? s.startInsertItemAtParent(ItemType::bucket)
                              : s.startInsertItem(ItemType::bucket)),
                stay;
       },
       editing,
       "create bucket/at parent"},
      {{{U'e', 0, "e"}},
       [](S& s, const E&) { return s.editKey(false), stay; },
       editing,
       "edit value of pair"},
      {{{U'r', 0, "r"}},
       [](S& s, const E&) { return s.startRenameItem(), stay; },
       editing,
       "rename pair/bucket"},
      {{{U'D', 0, "D"}},
       [](S& s, const E&) { return s.startDeleteItem(), stay; },
       editing,
       "delete item"},
      {{{U'x', 0, "x"}, {U'X', 0, "X"}},
       [](S& s, const E& e) {
         return (e.ch == U'X' ? s.startExportJSON() : s.startExportValue()), stay;
       },
       editing,
       "export as string/json to file"},
      {{{U'?', 0, "?"}},
       [](S&, const E&) { return ScreenIndex::about; },
       editing,
       "this screen",
       KeyScope::anyFile},
      {{{U'q', 0, "q"}, {0, term::keyEsc, ""}, {0, term::keyCtrlC, ""}},
       [](S&, const E&) { return ScreenIndex::exit; },
       editing,
       "quit program",
       KeyScope::anyFile},
      // Finding.
      {{{U'/', 0, "/"}}, [](S& s, const E&) { return s.startFind(), stay; }, finding, "find text"},
      {{{U'n', 0, "n"}, {U'N', 0, "N"}},
       [](S& s, const E& e) {
         return s.findAgain(e.ch == U'n' ? SearchDirection::Forward : SearchDirection::Backward),
                stay;
       },
       finding,
       "next/prev"},
      {{{U':', 0, ":"}}, [](S& s, const E&) { return s.startGoTo(), stay; }, finding, "go to key"},
      // Viewing.
      {{{U'v', 0, "v"}},
       [](S& s, const E&) { return s.toggleHexView(), stay; },
       viewing,
       "hex view of value"},
      {{{U'y', 0, "y"}, {U'Y', 0, "Y"}},
       [](S& s, const E& e) { return s.copyItem(e.ch == U'Y'), stay; },
       viewing,
       "copy value/path"},
      {{{U'E', 0, "E"}},
       [](S& s, const E&) { return s.editKey(true), stay; },
       viewing,
       "edit value in $EDITOR"},
  };
  return table;
}
