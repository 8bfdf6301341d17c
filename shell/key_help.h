// The lines of the About screen's key lists, as the screen that opens it supplies them:
// the keys as shown ("h,←") and what they do, in one of four lists.
#pragma once

#include <string>

// The two lists side by side (movement, editing) and the block below them (finding under
// movement, viewing under editing); below the block, the keys added since: more ways to
// move under the finding keys, the input fields' editing keys under the viewing keys.
enum class HelpList { movement, editing, finding, viewing, moreMovement, fieldEditing };

struct HelpLine {
  HelpList list = HelpList::movement;
  std::string keys;
  std::string description;
};
