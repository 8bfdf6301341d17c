// What the browser shows and where it stands: the cursor, the one open dialog, the message
// line, the last search text and how the detail pane shows pairs. The screen changes it as
// keys come and actions end (browser/actions.h); the view draws it and changes none of it
// (browser/view.h).
#pragma once

#include <optional>
#include <string>

#include "browser/dialog.h"
#include "browser/message_line.h"
#include "browser/mode.h"
#include "model/tree.h"

struct BrowserState {
  // The cursor is a path, not a row number (an item or not, as after a reload).
  Path cursor;
  bool keyed = false;  // a key has come: browsing has begun
  std::optional<BrowserDialog> dialog;
  std::optional<Path> newPair;  // created with an empty value, its value dialog open
  MessageLine message;
  std::string searchText;  // the last text searched for; empty before the first search
  bool hexView = false;    // the detail pane shows pairs as hex dumps

  // Browsing (unset before the first key) or the open dialog's mode.
  BrowserMode mode() const {
    if (dialog) return dialog->mode();
    return keyed ? BrowserMode::browse : BrowserMode::unset;
  }
};
