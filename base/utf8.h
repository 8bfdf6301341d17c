// UTF-8 decoding and encoding: invalid input never stops a walk. Drawing decodes it as
// U+FFFD for one byte; text for other programs (the JSON export) writes one U+FFFD for each
// maximal subpart (utf8Step). Header-only: the engine quotes with it (base/quote.h).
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
inline size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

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
inline Utf8Step utf8StepMultibyte(std::string_view s, size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  const size_t len = utf8SequenceLength(b0);  // 2..4: utf8Step took the other lead bytes
  // The range of the second byte keeps out overlong forms, surrogates and values above
  // U+10FFFF, so that every later byte need only be a continuation byte.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  static constexpr char32_t leadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t cp = b0 & leadBits[len];
  for (size_t i = 1; i < len; ++i) {
    if (pos + i >= s.size()) return {replacementChar, i, false};
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (i == 1 ? b < lo || b > hi : !isContinuationByte(b)) return {replacementChar, i, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len, true};
}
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
inline char32_t decodeUtf8Multibyte(std::string_view s, size_t& pos) {
  const Utf8Step step = utf8Step(s, pos);
  pos += step.valid ? step.length : 1;
  return step.cp;
}
inline char32_t decodeUtf8(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {  // ASCII, most of what is drawn: no call
    ++pos;
    return b0;
  }
  return decodeUtf8Multibyte(s, pos);
}

// Appends the encoding of cp; values that are not scalar values are written as U+FFFD.
inline void appendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = replacementChar;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
inline std::string encodeUtf8(char32_t cp) {
  std::string out;
  appendUtf8(out, cp);
  return out;
}

}  // namespace base
