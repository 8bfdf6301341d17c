#include "browser/actions.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/path.h"
#include "base/quote.h"

namespace {

Path withoutLast(const Path& p) { return p.empty() ? Path{} : Path(p.begin(), p.end() - 1); }

Path with(Path p, std::string last) {
  p.push_back(std::move(last));
  return p;
}

Path renamed(Path p, const std::string& last) {
  p.back() = last;
  return p;
}

// A path as the error messages show it: [a b c].
std::string bracketed(const Path& p) { return "[" + base::joinPath(p, " ") + "]"; }

// True when candidate is item or lies inside it.
bool within(const Path& candidate, const Path& item) {
  return candidate.size() >= item.size() && std::equal(item.begin(), item.end(), candidate.begin());
}

// An outcome of a message, a cursor or both, and what opens next.
Outcome shown(std::optional<std::string> message, std::optional<Path> cursor,
              Outcome::Then then = Outcome::Then::nothing, std::string subject = "") {
  Outcome o;
  o.message = std::move(message);
  o.cursor = std::move(cursor);
  o.then = then;
  o.subject = std::move(subject);
  return o;
}

Outcome say(std::string message) { return shown(std::move(message), std::nullopt); }
Outcome moveTo(Path cursor) { return shown(std::nullopt, std::move(cursor)); }

// Opens the bucket path names in the session's current tree, if there is one.
void openBucket(Session& session, const Path& path) {
  if (auto [b, err] = session.tree()->getBucketFromPath(path); b) b->setExpanded(true);
}

}  // namespace

std::string valueNotStored(const vorp::Error& why, bool newPair) {
  std::string cause = why.message();
  // A system's text ("No space left on device") reads on after the colon in lower case.
  if (cause.size() > 1 && std::isupper(static_cast<unsigned char>(cause[0])) &&
      std::islower(static_cast<unsigned char>(cause[1])))
    cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
  return "Error occurred updating Pair.: " + cause +
         (newPair ? "; the pair was created with an empty value" : "");
}

Outcome renameItem(Session& session, const Path& cursor, const std::string& name) {
  auto [bucket, pair, err] = session.tree()->getGenericFromPath(cursor);
  // Each change reloads the tree: bucket and pair are gone afterwards. A renamed bucket
  // keeps its open state under the new name.
  if (bucket) {
    if (session.renameBucket(cursor, name)) return say("Error renaming bucket.");
    return shown("Bucket Renamed!", renamed(cursor, name));
  }
  if (!pair) return {};
  // Another pair under the new key would lose its value: only when the user says so.
  if (name != pair->key() && session.tree()->getPairFromPath(with(withoutLast(cursor), name)).item)
    return shown(std::nullopt, std::nullopt, Outcome::Then::confirmReplace, name);
  return renamePair(session, cursor, name);
}

Outcome renamePair(Session& session, const Path& cursor, const std::string& key) {
  if (session.updatePairKey(cursor, key)) return say("Error occurred updating Pair.");
  return shown("Pair updated!", renamed(cursor, key));
}

Outcome changeValue(Session& session, const Path& cursor, const std::string& value, bool newPair) {
  if (!session.tree()->getPairFromPath(cursor).item) return {};
  if (vorp::Error e = session.updatePairValue(cursor, value)) return say(valueNotStored(e, newPair));
  return say("Pair updated!");
}

Outcome storeEdited(Session& session, const Path& cursor, EditResult edit) {
  switch (edit.outcome) {
    case EditOutcome::changed:
      if (vorp::Error e = session.updatePairValueMoved(cursor, std::move(edit.bytes)))
        return say(valueNotStored(e, false));
      return say("Pair updated!");
    case EditOutcome::unchanged: return say("Value unchanged");
    case EditOutcome::failed: return say("Value unchanged: " + edit.failure);
  }
  return {};
}

Outcome insertItem(Session& session, const Path& cursor, Insertion what, const std::string& name) {
  Path dest;
  if (!cursor.empty()) {
    // A cursor on no item (its item gone in a reload) is no error of this insert: the
    // outcome below reports it, success or failure.
    if (session.tree()->getPairFromPath(cursor).item) what.atParent = true;
    dest = what.atParent ? withoutLast(cursor) : cursor;
  }
  // The parent is opened in the reloaded tree (the session reloads after each change).
  const bool hasParent = session.tree()->getBucketFromPath(dest).item != nullptr;
  Path made = with(dest, name);
  if (what.type == ItemType::bucket) {
    if (vorp::Error e = session.insertBucket(dest, name)) {
      // The cursor stays on its row, unless the name is taken by an item shown: then it
      // goes to that item. Never onto a name that names no row.
      Outcome o = say(e.message() + " => " + bracketed(dest));
      if (session.tree()->visibleIndexOf(made)) o.cursor = std::move(made);
      return o;
    }
    if (hasParent) openBucket(session, dest);
    return moveTo(std::move(made));
  }
  // Creating a pair of a key that is taken would empty the value it holds: it stays as it
  // is, and the cursor goes to it.
  if (session.tree()->getPairFromPath(made).item) {
    if (hasParent) openBucket(session, dest);
    return shown("Pair '" + base::quoteIfUnprintable(name) + "' exists already: nothing changed",
                 std::move(made));
  }
  if (vorp::Error e = session.insertPair(dest, name, ""))
    return say(e.message() + " => " + bracketed(dest));
  if (hasParent) openBucket(session, dest);
  return shown(std::nullopt, std::move(made), Outcome::Then::editValue);
}

Outcome deleteItem(Session& session, const Path& cursor) {
  const Tree& tree = *session.tree();
  const Path next = tree.getNextVisiblePath(cursor);
  const Path prev = tree.getPrevVisiblePath(cursor);
  // The first row after everything the deleted item shows (an open bucket's rows go too).
  Path after;
  if (auto own = tree.visibleIndexOf(cursor)) {
    const auto [bucket, pair, err] = tree.getGenericFromPath(cursor);
    after = tree.visiblePathAt(*own + (bucket ? bucket->visibleRows() : 1));
  }
  if (vorp::Error e = session.deleteKey(cursor)) return say("Error deleting item: " + e.message());
  // A neighbour inside the deleted item is gone with it.
  const Path before = within(prev, cursor) ? Path{} : prev;
  if (!next.empty() && !within(next, cursor)) {
    const bool otherParent = next.size() > 2 && cursor.size() >= 2 &&
                             next[next.size() - 2] != cursor[cursor.size() - 2];
    return moveTo(otherParent ? before : next);
  }
  if (!next.empty()) return moveTo(after.empty() ? before : after);
  return moveTo(before);
}

Outcome exportValue(Session& session, const Path& cursor, const std::string& fileName) {
  if (!session.tree()->getPairFromPath(cursor).item) return {};
  if (vorp::Error e = session.exportValue(cursor, fileName)) return say(e.message());
  return say("Value exported to file: " + fileName);
}

Outcome goTo(Session& session, const Path& cursor, const std::string& text) {
  auto [bucket, pair, err] = session.tree()->getGenericFromPath(cursor);
  if (err) return {};
  const Path where = pair ? withoutLast(cursor) : cursor;
  const GoToResult target = session.goTo(where, text);
  if (target.outcome == GoToOutcome::NoPath)
    return say("No path: " + base::quoteIfUnprintable(text));
  if (target.outcome != GoToOutcome::Found || !session.reveal(target.path))
    return say("Not found: " + text);
  return moveTo(target.path);
}
