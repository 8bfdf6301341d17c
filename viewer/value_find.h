// Finding a text inside a value a slice at a time, so that a search of a long value keeps
// the screen alive and stops on Esc: forward from a place to the end and then round from
// the start, or backward to the start and round from the end. The case rule is the
// browser's (model/match.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/match.h"

namespace viewer {

enum class FindDirection { forward, backward };

struct FindResult {
  size_t at = 0;
  bool wrapped = false;  // found only after going round the end
};

class ValueFind {
 public:
  static constexpr size_t slice = 4 << 20;

  // A search of text for needle's text from `from`: forward, the first match starting at or
  // after from; backward, the last one starting before it. text must outlive the search.
  ValueFind(std::string_view text, std::string needle, size_t from, FindDirection direction);

  // Searches one slice; true once the search has ended (result() then tells).
  bool step();
  bool ended() const { return ended_; }
  std::optional<FindResult> result() const { return result_; }
  // How far the search has come, 0 to 100.
  int percent() const;
  size_t needleSize() const { return needle_.text().size(); }

 private:
  // The first / last match starting in [lo, hi), reading at most hi + needle - 1.
  size_t firstIn(size_t lo, size_t hi) const;
  size_t lastIn(size_t lo, size_t hi) const;

  std::string_view text_;
  Needle needle_;
  FindDirection direction_;
  size_t from_;
  size_t done_ = 0;  // start positions looked at so far, of size() + 1 (round the end)
  bool ended_ = false;
  std::optional<FindResult> result_;
};

}  // namespace viewer
