// A value read as JSON and laid out again: two-space indents, one member or element a line,
// keys in their given order, strings and numbers byte for byte as they are, an empty
// object or array as "{}" or "[]". The walk keeps its nesting in a list of its own (no
// depth limit from the C++ stack) and stops at the first byte that is not JSON or once the
// text laid out would pass outputLimit: its cost is bounded by what the caller allows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer {

struct PrettyJson {
  bool ok = false;
  std::string text;   // when ok
  std::string error;  // why not: "Not JSON: ... at byte N" or "Too long for the JSON view ..."
};

PrettyJson prettyJson(std::string_view value, size_t outputLimit);

}  // namespace viewer
