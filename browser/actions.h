// What the browser's dialogs do once answered: each action works on the session from the
// cursor and returns what the browser shows next (an Outcome). The session reloads its tree
// after every change, failed or not. No terminal: the actions are tested on a session alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser/editor.h"
#include "browser/mode.h"
#include "model/session.h"
#include "vorp/errors.h"

// What an action leaves to show: a message (none: the line as it was), where the cursor
// goes (none: it stays), and what opens next.
struct Outcome {
  enum class Then : uint8_t {
    nothing,
    confirmReplace,  // the question whether to replace the pair named subject
    editValue,       // the value dialog of the pair just created at the cursor
  };
  std::optional<std::string> message;
  std::optional<Path> cursor;
  Then then = Then::nothing;
  std::string subject;
};

// "Error occurred updating Pair.: <why>", and that a new pair kept its empty value.
std::string valueNotStored(const vorp::Error& why, bool newPair);

// 'r' answered: the bucket or pair at cursor renamed to name. A pair renamed onto the key of
// another asks first (Then::confirmReplace).
Outcome renameItem(Session& session, const Path& cursor, const std::string& name);
// The pair at cursor renamed to key, replacing any other pair of that key.
Outcome renamePair(Session& session, const Path& cursor, const std::string& key);
// 'e' answered: the pair's new value; newPair when it was just created with an empty one.
Outcome changeValue(Session& session, const Path& cursor, const std::string& value, bool newPair);
// 'E' done: what the editor returned, stored when it changed.
Outcome storeEdited(Session& session, const Path& cursor, EditResult edit);
// 'b' 'B' 'p' 'P' answered: a new item named name, inside the bucket at cursor or beside
// the item there (always beside a pair); a new pair's value dialog comes next.
Outcome insertItem(Session& session, const Path& cursor, Insertion what, const std::string& name);
// 'D' answered: the item at cursor deleted, the cursor on a neighbour.
Outcome deleteItem(Session& session, const Path& cursor);
// 'x' answered: the value of the pair at cursor written into fileName.
Outcome exportValue(Session& session, const Path& cursor, const std::string& fileName);
// ':' answered: the item text names, from the bucket at cursor (a pair's bucket), revealed.
Outcome goTo(Session& session, const Path& cursor, const std::string& text);
