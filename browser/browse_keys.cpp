// The browse key table: every key of the browser with its action and help line.
#include "browser/browse_keys.h"

#include "browser/screen.h"

namespace {

// How far one step of the mouse wheel moves the cursor.
constexpr int kWheelRows = 3;

}  // namespace

// Both helpers build their lines from the static key table, so no BrowserScreen has to exist to
// call them; the result is a fresh vector that the caller owns.
std::vector<HelpLine> browserKeyHelp() {
  std::vector<HelpLine> lines = helpLines(BrowserScreen::keyTable());
  // Adds to the vector already filled from the table, so it has to come second for the fields'
  // keys to stand below the browser's own.
  addFieldHelpLines(lines);
  return lines;
}

// The 'H' binding at the end of the table calls this, so the list it opens names 'H' as well.
std::vector<KeyLine> browserKeyList() { return keyList(BrowserScreen::keyTable()); }

std::vector<HelpLine> BrowserScreen::keyHelp() const { return browserKeyHelp(); }

// Each row holds its chords, the action, the help list, the description and, for some, a scope. An
// action gets the screen as an argument and captures nothing, which lets one table serve every
// BrowserScreen. Being written inside a member function, the lambdas may also use the screen's
// non-public members.
std::span<const BrowseKeyBinding> BrowserScreen::keyTable() {
  using S = BrowserScreen;
  using E = term::Event;
  // Actions end in "call, stay": the comma runs the call first, then yields this value as the
  // result. It must remain constexpr, or the lambdas could not name it without a capture.
  constexpr ScreenIndex stay = ScreenIndex::browser;
  // The list named in a row is for the whole binding; a chord may name its own instead, as "home"
  // goes under more while "g" stays in movement.
  constexpr auto movement = HelpList::movement, editing = HelpList::editing,
                 finding = HelpList::finding, viewing = HelpList::viewing,
                 more = HelpList::moreMovement;
  constexpr auto wheelUp = term::MouseButton::wheelUp, wheelDown = term::MouseButton::wheelDown,
                 leftButton = term::MouseButton::left;
  // Built on the first call and kept until the program ends. The row order matters: the list of
  // every key follows it.
  static const std::vector<BrowseKeyBinding> table = {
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
      {{{U'g', 0, "g"}, {0, term::keyHome, "home", more}},
       [](S& s, const E&) { return s.state_.cursor = s.tree().getNextVisiblePath({}), stay; },
       movement,
       "goto top"},
      {{{U'G', 0, "G"}, {0, term::keyEnd, "end", more}},
       [](S& s, const E&) { return s.state_.cursor = s.tree().getPrevVisiblePath({}), stay; },
       movement,
       "goto bottom"},
      {{{0, term::keyCtrlF, "ctrl+f"},
        {0, term::keyPgdn, "pgdn", more},
        {0, term::keySpace, "space", more}},
       [](S& s, const E&) { return s.jumpCursorDown(s.height() / 2), stay; },
       movement,
       "jump down"},
      {{{0, term::keyCtrlB, "ctrl+b"}, {0, term::keyPgup, "pgup", more}},
       [](S& s, const E&) { return s.jumpCursorUp(s.height() / 2), stay; },
       movement,
       "jump up"},
      {{{.key = term::keyEnter, .listed = "enter"}},
       [](S& s, const E&) { return s.openOrEditItem(false), stay; },
       {},
       "open or edit"},
      {{{.key = term::keyCtrlR, .listed = "ctrl+r"}},
       [](S& s, const E&) { return s.refreshDatabase(), stay; },
       {},
       "reload"},
      // The mouse: only over the tree, never on a dialog (the screen does not hand it one).
      {{{0, 0, "wheel", {}, wheelDown}, {0, 0, "", {}, wheelUp}},
       [](S& s, const E& e) {
         // One row serves both wheel directions, so the event's button decides. The "move 3 rows"
         // below is plain text: change it together with kWheelRows.
         return (e.button == wheelDown ? s.jumpCursorDown(kWheelRows) : s.jumpCursorUp(kWheelRows)),
                stay;
       },
       more,
       "move 3 rows"},
      {{{0, 0, "click", {}, leftButton}},
       [](S& s, const E& e) { return s.clickRow(e.x, e.y), stay; },
       more,
       "select/open"},
      // Editing.
      {{{U'p', 0, "p"}, {U'P', 0, "P"}},
       [](S& s, const E& e) {
         // With the cursor on bucket a/b, a pair n becomes a/b/n by 'p' and a/n by 'P'. On a pair
         // the two do the same, since insertItem then sets atParent itself.
         return (e.ch == U'P' ? s.startInsertItemAtParent(ItemType::pair)
                              : s.startInsertItem(ItemType::pair)),
                stay;
       },
       editing,
       "create pair/at parent"},
      {{{U'b', 0, "b"}, {U'B', 0, "B"}},
       [](S& s, const E& e) {
         // On a top-level bucket 'B' leaves an empty parent path, so the new bucket is made at the
         // top level, beside it.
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
         // Only 'x' and 'X' lead here, so whatever is not 'X' is the plain value export.
         return (e.ch == U'X' ? s.startExportJSON() : s.startExportValue()), stay;
       },
       editing,
       "export as string/json to file"},
      {{{U'?', 0, "?"}},
       [](S&, const E&) { return ScreenIndex::about; },
       editing,
       "this screen",
       KeyScope::anyFile},
      {{{U'q', 0, "q"},
        {.key = term::keyEsc, .listed = "esc"},
        {.key = term::keyCtrlC, .listed = "ctrl+c"}},
       [](S&, const E&) { return ScreenIndex::exit; },
       editing,
       "quit program",
       KeyScope::anyFile},
      // Finding.
      {{{U'/', 0, "/"}}, [](S& s, const E&) { return s.startFind(), stay; }, finding, "find text"},
      {{{U'n', 0, "n"}, {U'N', 0, "N"}},
       [](S& s, const E& e) {
         // The test is for the lower-case key here, unlike the rows above: 'N' is what falls
         // through to Backward.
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
      // Added since: below the block.
      {{{U'o', 0, "o"}}, [](S& s, const E&) { return s.openViewer(); }, more, "view value"},
      {{{U's', 0, "s"}}, [](S& s, const E&) { return s.openSizes(); }, more, "disk usage"},
      {{{U'H', 0, "H"}},
       [](S& s, const E&) {
         // The browser owns the opened screen; assigning it destroys one still held from before.
         // It has to be in place before ScreenIndex::opened is returned.
         s.opened_ = std::make_unique<KeyListScreen>(s.term_, browserKeyList());
         return ScreenIndex::opened;
       },
       more,
       "all keys",
       KeyScope::anyFile},
  };
  // The span only points into the table, which is valid after the return because the vector is
  // static; a local one would leave it dangling.
  return table;
}
