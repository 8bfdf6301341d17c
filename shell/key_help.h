// The lines of the About screen's key lists, as the screen that opens it supplies them:
// the keys as shown ("h,←") and what they do, in one of four lists.
#pragma once

#include <string>

// The two lists side by side (movement, editing) and the block below them (finding under
// movement, viewing under editing).
enum class HelpList { movement, editing, finding, viewing };

struct HelpLine {
  HelpList list = HelpList::movement;
  std::string keys;
  std::string description;
};
