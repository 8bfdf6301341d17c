// The text a search looks for, compiled once and then tested against every bucket name,
// key and value. Matching is on raw bytes: a text typed as UTF-8 finds the same bytes in
// data that is not UTF-8, and a line break is a byte like any other. A text without an
// upper-case ASCII letter ignores ASCII case; any other text matches exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace match_detail {

// Where a scan looks first: two places of the text (at1 < at2, or both 0 for a text of one
// byte), chosen where its bytes are rare in typical data, and the bytes each shows (either
// case of a letter when case is ignored, the same byte twice otherwise). A candidate
// position must show one of each pair; only candidates are compared in full.
struct Probes {
  size_t m = 0;  // the text's length
  bool fold = false;
  size_t at1 = 0, at2 = 0;
  uint8_t byte1 = 0, alt1 = 0, byte2 = 0, alt2 = 0;
};

}  // namespace match_detail

class Needle {
 public:
  explicit Needle(std::string text);

  const std::string& text() const { return text_; }
  bool ignoresCase() const { return fold_; }

  static constexpr size_t npos = static_cast<size_t>(-1);
  enum class Width { Scalar, Sse2, Avx2 };

  // Where in hay the text first starts (0 for an empty text), or npos. Reads only hay's n
  // bytes. With vectors of at most the width given (the widest this machine has, by
  // default): the tests hold every width against the scalar answer.
  size_t find(const uint8_t* hay, size_t n, Width most) const;
  size_t find(const uint8_t* hay, size_t n) const { return find(hay, n, width_); }
  size_t find(std::string_view hay) const {
    return find(reinterpret_cast<const uint8_t*>(hay.data()), hay.size());
  }
  // The same answer one position at a time, for platforms without vector compares (and
  // for the tests that hold the two side by side).
  size_t findScalar(const uint8_t* hay, size_t n) const { return find(hay, n, Width::Scalar); }

  // True when hay holds the text (always for an empty text).
  bool foundIn(const uint8_t* hay, size_t n) const { return find(hay, n) != npos; }
  bool foundIn(std::string_view hay) const { return find(hay) != npos; }
  bool foundIn(const uint8_t* hay, size_t n, Width most) const {
    return find(hay, n, most) != npos;
  }
  bool foundInScalar(const uint8_t* hay, size_t n) const { return findScalar(hay, n) != npos; }
  static Width widest();

 private:
  std::string text_;
  bool fold_;
  Width width_;
  match_detail::Probes probes_;
};
