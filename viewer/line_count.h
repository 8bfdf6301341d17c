// The line breaks of a text, counted a chunk at a time while the screen waits for keys, so
// that "line N of M" costs a key press at most one chunk however long the text is, and
// says what is known before the count is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace viewer {

// Line breaks in n bytes at p.
size_t countLineBreaks(const char* p, size_t n);

class LineCount {
 public:
  static constexpr size_t chunk = 1 << 20;

  // text must outlive the count.
  explicit LineCount(std::string_view text) : text_(text) { before_.push_back(0); }

  bool done() const { return counted() >= text_.size(); }
  // Counts further chunks until the text is counted or deadline has passed (one at least).
  void countUntil(std::chrono::steady_clock::time_point deadline);
  // The bytes counted so far, from the start.
  size_t counted() const { return std::min((before_.size() - 1) * chunk, text_.size()); }
  // Line breaks in the bytes counted so far.
  uint64_t breaksSoFar() const { return before_.back(); }
  // The number of the line byte pos is on (from 1), once the count has reached pos's chunk.
  std::optional<uint64_t> lineAt(size_t pos) const;
  // Lines in the whole text (a last line without a break counts), once done.
  std::optional<uint64_t> lines() const;

 private:
  std::string_view text_;
  std::vector<uint64_t> before_;  // line breaks before chunk k
};

}  // namespace viewer
