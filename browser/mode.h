// What the browser is doing: browsing, or which dialog is open. Each mode belongs to one
// kind of dialog (dialogKind); an insert mode also says what it creates and where
// (insertion), and is made back from that (insertMode).
#pragma once

#include <cstdint>
#include <optional>

#include "model/tree.h"

enum class BrowserMode : uint8_t {
  unset,  // a new screen: browsing from the first key on
  browse,
  changeKey,
  changeVal,
  insertBucket,
  insertPair,
  insertBucketAtParent,
  insertPairAtParent,
  confirmDelete,
  exportValue,
  exportJSON,
  find,            // the "Find:" dialog
  goTo,            // the "Go to:" dialog
  confirmReplace,  // a rename onto the key of another pair: replace it?
};

// The kinds of dialog: those that change an item (its key or value), create one, export
// one, and the rest one mode each.
enum class DialogKind : uint8_t {
  none,  // browsing
  change,
  insert,
  confirmDelete,
  exportItem,
  find,
  goTo,
  confirmReplace,
};

constexpr DialogKind dialogKind(BrowserMode m) {
  switch (m) {
    case BrowserMode::unset:
    case BrowserMode::browse: return DialogKind::none;
    case BrowserMode::changeKey:
    case BrowserMode::changeVal: return DialogKind::change;
    case BrowserMode::insertBucket:
    case BrowserMode::insertPair:
    case BrowserMode::insertBucketAtParent:
    case BrowserMode::insertPairAtParent: return DialogKind::insert;
    case BrowserMode::confirmDelete: return DialogKind::confirmDelete;
    case BrowserMode::exportValue:
    case BrowserMode::exportJSON: return DialogKind::exportItem;
    case BrowserMode::find: return DialogKind::find;
    case BrowserMode::goTo: return DialogKind::goTo;
    case BrowserMode::confirmReplace: return DialogKind::confirmReplace;
  }
  return DialogKind::none;
}

// What an insert mode creates, and whether at the level of the cursor's parent.
struct Insertion {
  ItemType type = ItemType::bucket;
  bool atParent = false;
};

constexpr std::optional<Insertion> insertion(BrowserMode m) {
  switch (m) {
    case BrowserMode::insertBucket: return Insertion{ItemType::bucket, false};
    case BrowserMode::insertPair: return Insertion{ItemType::pair, false};
    case BrowserMode::insertBucketAtParent: return Insertion{ItemType::bucket, true};
    case BrowserMode::insertPairAtParent: return Insertion{ItemType::pair, true};
    default: return std::nullopt;
  }
}

constexpr BrowserMode insertMode(Insertion i) {
  if (i.type == ItemType::bucket)
    return i.atParent ? BrowserMode::insertBucketAtParent : BrowserMode::insertBucket;
  return i.atParent ? BrowserMode::insertPairAtParent : BrowserMode::insertPair;
}

constexpr bool changesItem(BrowserMode m) { return dialogKind(m) == DialogKind::change; }
constexpr bool insertsItem(BrowserMode m) { return dialogKind(m) == DialogKind::insert; }
constexpr bool insertsBucket(BrowserMode m) {
  return insertion(m) && insertion(m)->type == ItemType::bucket;
}
constexpr bool insertsPair(BrowserMode m) {
  return insertion(m) && insertion(m)->type == ItemType::pair;
}
constexpr bool exportsItem(BrowserMode m) { return dialogKind(m) == DialogKind::exportItem; }
constexpr bool atParent(BrowserMode m) { return insertion(m) && insertion(m)->atParent; }
// The dialogs that take a text: every input dialog (a paste goes into them).
constexpr bool takesText(BrowserMode m) {
  switch (dialogKind(m)) {
    case DialogKind::none:
    case DialogKind::confirmDelete:
    case DialogKind::confirmReplace: return false;
    default: return true;
  }
}
// The same insert mode, creating at the parent's level (any other mode as it is).
constexpr BrowserMode atParentLevel(BrowserMode m) {
  const std::optional<Insertion> i = insertion(m);
  return i ? insertMode({i->type, true}) : m;
}
