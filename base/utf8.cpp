/*
 * Decodes and encodes UTF-8 with bit arithmetic. Sequences of several bytes are checked in
 * utf8StepMultibyte; decodeUtf8Multibyte uses that result but moves on by one byte after bad
 * input, not by the subpart's length. appendUtf8 goes the other way.
 */
#include "base/utf8.h"

namespace base {

size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

Utf8Step utf8StepMultibyte(std::string_view s, size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  const size_t len = utf8SequenceLength(b0);  // 2..4: utf8Step took the other lead bytes
  // The range of the second byte keeps out overlong forms, surrogates and values above
  // U+10FFFF, so that every later byte need only be a continuation byte.
  unsigned char lo = 0x80, hi = 0xBF;
  // After E0, a second byte below A0 would spell a value under U+0800, which fits in two bytes;
  // after ED, one above 9F would spell a surrogate.
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  // Indexed by length, to strip the length marker: E2 82 AC starts as 2, then becomes 0x82 and
  // 0x20AC.
  static constexpr char32_t leadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t cp = b0 & leadBits[len];
  for (size_t i = 1; i < len; ++i) {
    // The i bytes accepted so far are the subpart; the byte that broke it is left for the next
    // step.
    if (pos + i >= s.size()) return {replacementChar, i, false};
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (i == 1 ? b < lo || b > hi : !isContinuationByte(b)) return {replacementChar, i, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len, true};
}

char32_t decodeUtf8Multibyte(std::string_view s, size_t& pos) {
  const Utf8Step step = utf8Step(s, pos);
  pos += step.valid ? step.length : 1;
  return step.cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  // Replaced before the branches, so U+FFFD takes the three-byte one.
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

std::string encodeUtf8(char32_t cp) {
  std::string out;
  appendUtf8(out, cp);
  return out;
}

}  // namespace base
