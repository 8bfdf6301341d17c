// The text a search looks for, compiled once and then tested against every bucket name,
// key and value. Matching is on raw bytes: a text typed as UTF-8 finds the same bytes in
// data that is not UTF-8, and a line break is a byte like any other. A text without an
// upper-case ASCII letter ignores ASCII case; any other text matches exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Needle {
 public:
  explicit Needle(std::string text);

  const std::string& text() const { return text_; }
  bool ignoresCase() const { return fold_; }

  // True when hay holds the text (always for an empty text). Reads only hay's n bytes.
  bool foundIn(const uint8_t* hay, size_t n) const;
  bool foundIn(std::string_view hay) const {
    return foundIn(reinterpret_cast<const uint8_t*>(hay.data()), hay.size());
  }
  // The same answer one position at a time, for platforms without vector compares (and
  // for the tests that hold the two side by side).
  bool foundInScalar(const uint8_t* hay, size_t n) const;

 private:
  // Hay bytes at p equal the text from its second byte on (the first was compared).
  bool restMatches(const uint8_t* p) const;

  std::string text_;
  bool fold_;
  // The text's first and last bytes, and their upper-case forms when case is ignored (the
  // same bytes otherwise): a candidate position must show one of each pair.
  uint8_t first_, firstAlt_, last_, lastAlt_;
};
