// The browser's keys: its key table (BrowserScreen::keyTable) and what the About screen and
// the list of every key show of it.
#pragma once

#include <vector>

#include "browser/key_table.h"
#include "shell/key_help.h"
#include "shell/key_list.h"

class BrowserScreen;
using BrowseKeyBinding = KeyBinding<BrowserScreen>;

// What the About screen lists for the browser: the browse key table's lines, then the
// input fields' editing keys.
std::vector<HelpLine> browserKeyHelp();
// The list of every key ('H'): a line for each binding with a description, in the table's
// order, naming all its chords (as the help shows them, else as listed); then the input
// fields' editing keys, those that do the same on one line.
std::vector<KeyLine> browserKeyList();
