// UTF-8 decoding and encoding: invalid input never stops a walk. Drawing decodes it as
// U+FFFD for one byte; text for other programs (the JSON export) writes one U+FFFD for each
// maximal subpart (utf8Step).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t replacementChar = 0xFFFD;
inline constexpr std::string_view replacementUtf8 = "\xEF\xBF\xBD";  // its encoding

inline bool isContinuationByte(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence a byte starts: 1 for ASCII, 2..4 for a lead byte (whether the
// sequence turns out valid or not), 0 for a byte that cannot start one.
size_t utf8SequenceLength(unsigned char lead);

// One step of a walk over s at pos (pos < s.size()): a well-formed sequence's code point
// and length, or, for an ill-formed one, U+FFFD and the length of its maximal subpart —
// the longest start of a well-formed sequence there, at least one byte (the Unicode
// Standard's practice for U+FFFD substitution, which Python's decoder follows). So
// "\xE2\x82A" is one U+FFFD and 'A', "\xC0\xAF" two U+FFFD, "\xED\xA0\x80" three.
struct Utf8Step {
  char32_t cp;
  size_t length;
  bool valid;
};
// utf8Step for a lead byte C2..F4, where a sequence of more than one byte may start.
Utf8Step utf8StepMultibyte(std::string_view s, size_t pos);
inline Utf8Step utf8Step(std::string_view s, size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  // Bytes that start no sequence (continuation bytes, C0, C1, F5..FF): no call.
  if (b0 < 0xC2 || b0 > 0xF4) return {replacementChar, 1, false};
  return utf8StepMultibyte(s, pos);
}

// Decodes the code point at s[pos] and moves pos past it. A byte that does not start a
// valid, shortest-form sequence of a scalar value yields U+FFFD and advances by one.
// Requires pos < s.size().
char32_t decodeUtf8Multibyte(std::string_view s, size_t& pos);
inline char32_t decodeUtf8(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {  // ASCII, most of what is drawn: no call
    ++pos;
    return b0;
  }
  return decodeUtf8Multibyte(s, pos);
}

// Appends the encoding of cp; values that are not scalar values are written as U+FFFD.
void appendUtf8(std::string& out, char32_t cp);
std::string encodeUtf8(char32_t cp);

}  // namespace base
