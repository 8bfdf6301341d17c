// A value read as JSON and laid out again: two-space indents, one member or element a line,
// keys in their given order, strings and numbers byte for byte as they are, an empty
// object or array as "{}" or "[]". The walk keeps its nesting in a list of its own (no
// depth limit from the C++ stack) and stops at the first byte that is not JSON or once the
// text laid out would pass outputLimit: its cost is bounded by what the caller allows.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace viewer {

struct PrettyJson {
  bool ok = false;
  std::string text;   // when ok
  std::string error;  // why not: "Not JSON: ... at byte N" or "Too long for the JSON view ..."
};

// The layout made a slice at a time, so that the screen stays alive while a long value is
// read. value must outlive it.
class JsonLayout {
 public:
  JsonLayout(std::string_view value, size_t outputLimit);
  ~JsonLayout();
  // Lays out further until the layout ends or deadline has passed (a slice at least); true
  // once it has ended.
  bool layOutUntil(std::chrono::steady_clock::time_point deadline);
  // How much of the value has been read, 0 to 100.
  int percent() const;
  // Once ended: the outcome (taken once).
  PrettyJson take();

 private:
  class Printer;
  std::unique_ptr<Printer> printer_;
  size_t size_;
  bool ended_ = false;
};

// The whole layout at once.
PrettyJson prettyJson(std::string_view value, size_t outputLimit);

}  // namespace viewer
