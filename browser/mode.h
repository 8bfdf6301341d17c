// What the browser is doing: browsing, or which dialog is open. The values are bit patterns
// that the groups below test: 32 marks the dialogs that change an item, 64 those that create
// one (with 1 a bucket, with 4 a pair), 512 the exports, and 8 on an insert mode creates at
// the parent's level.
#pragma once

#include <cstdint>

enum class BrowserMode : int32_t {
  unset = 0,  // a new screen: browsing from the first key on
  browse = 16,
  changeKey = 33,
  changeVal = 34,
  insertBucket = 65,
  insertPair = 68,
  insertBucketAtParent = 73,
  insertPairAtParent = 76,
  confirmDelete = 256,
  exportValue = 513,
  exportJSON = 514,
  find = 1024,            // the "Find:" dialog
  goTo = 2048,            // the "Go to:" dialog
  confirmReplace = 4096,  // a rename onto the key of another pair: replace it?
};

namespace browser_mode_detail {
constexpr bool hasBits(BrowserMode m, int32_t bits) {
  return (static_cast<int32_t>(m) & bits) == bits;
}
}  // namespace browser_mode_detail

constexpr bool changesItem(BrowserMode m) { return browser_mode_detail::hasBits(m, 32); }
constexpr bool insertsItem(BrowserMode m) { return browser_mode_detail::hasBits(m, 64); }
constexpr bool insertsBucket(BrowserMode m) { return browser_mode_detail::hasBits(m, 65); }
constexpr bool insertsPair(BrowserMode m) { return browser_mode_detail::hasBits(m, 68); }
constexpr bool exportsItem(BrowserMode m) { return browser_mode_detail::hasBits(m, 512); }
constexpr bool atParent(BrowserMode m) { return browser_mode_detail::hasBits(m, 8); }
// The dialogs that take a text: every input dialog (a paste goes into them).
constexpr bool takesText(BrowserMode m) {
  return changesItem(m) || insertsItem(m) || exportsItem(m) || m == BrowserMode::find ||
         m == BrowserMode::goTo;
}
// The same insert mode, creating at the parent's level.
constexpr BrowserMode atParentLevel(BrowserMode m) {
  return static_cast<BrowserMode>(static_cast<int32_t>(m) | 8);
}
