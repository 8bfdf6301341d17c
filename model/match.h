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

  // True when hay holds the text (always for an empty text). Reads only hay's n bytes.
  bool foundIn(const uint8_t* hay, size_t n) const;
  bool foundIn(std::string_view hay) const {
    return foundIn(reinterpret_cast<const uint8_t*>(hay.data()), hay.size());
  }
  // The same answer one position at a time, for platforms without vector compares (and
  // for the tests that hold the two side by side).
  bool foundInScalar(const uint8_t* hay, size_t n) const;

  // The same answer with vectors of at most this width (the widest this machine has, by
  // default): the tests hold every width against the scalar answer.
  enum class Width { Scalar, Sse2, Avx2 };
  bool foundIn(const uint8_t* hay, size_t n, Width most) const;
  static Width widest();

 private:
  std::string text_;
  bool fold_;
  Width width_;
  match_detail::Probes probes_;
};
