/*
 * Writes arbitrary bytes as one quoted line and reads such a line back. quoteString and
 * quoteIfUnprintable walk the text with the same helpers, sequenceAt and unprintable, so they
 * agree on what cannot be shown as it is. unquoteString does not check for UTF-8: it copies plain
 * bytes and turns escapes back into bytes, which lets broken input survive the round trip.
 */
#include "base/quote.h"

#include <cstdint>
#include <utility>

#include "base/utf8.h"

namespace base {

namespace {

// The code point at s[i] and its length; length 0 for a byte that starts no valid sequence
// (a stored U+FFFD is three bytes long).
std::pair<uint32_t, size_t> sequenceAt(std::string_view s, size_t i) {
  size_t next = i;
  const char32_t cp = decodeUtf8(s, next);
  if (cp == replacementChar && next - i == 1) return {0, 0};
  return {static_cast<uint32_t>(cp), next - i};
}

// Highest digit first, padded with zeros: 0xAD in 4 digits is "00ad".
void appendHex(std::string& out, uint32_t v, int digits) {
  static const char hex[] = "0123456789abcdef";
  for (int k = digits - 1; k >= 0; k--) out += hex[(v >> (4 * k)) & 0xF];
}

// Code points written as \x or \u escapes: C0 and C1 controls, DEL, the soft hyphen and
// the byte-order mark, none of which shows as itself.
bool unprintable(uint32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xAD || cp == 0xFEFF;
}

}  // namespace

std::string quoteString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = sequenceAt(s, i);
    // One bad byte is escaped and the walk resumes right after it. The escape has exactly two
    // digits, so an 'A' that follows \x82 is not read as part of it.
    if (len == 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
      i++;
      continue;
    }
    std::string_view raw = s.substr(i, len);
    i += len;
    // Each continue goes on with the outer loop, past the code below; i has already moved on.
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      appendHex(out, cp, 2);
    } else if (unprintable(cp)) {
      out += "\\u";
      appendHex(out, cp, 4);
    } else {
      out += raw;
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> unquoteString(std::string_view s) {
  // The length test keeps a lone quote from serving as both the opening and the closing one.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  std::string out;
  auto hexValue = [&](size_t at, size_t digits) -> std::optional<uint32_t> {
    if (s.size() - at < digits) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = 0; k < digits; k++) {
      const char c = s[at + k];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return std::nullopt;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    return v;
  };
  for (size_t i = 0; i < s.size();) {
    const char c = s[i++];
    if (c == '"') return std::nullopt;  // a quote that ends the string before its end
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash at the end had escaped the closing quote, so the string was never closed.
    if (i == s.size()) return std::nullopt;
    switch (const char e = s[i++]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'x':
      case 'u': {
        const size_t digits = e == 'x' ? 2 : 4;
        const std::optional<uint32_t> v = hexValue(i, digits);
        // Surrogates are refused because appendUtf8 would write U+FFFD in their place.
        if (!v || (e == 'u' && *v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
        i += digits;
        if (e == 'x')
          out += static_cast<char>(*v);
        else
          appendUtf8(out, *v);
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

std::string quoteIfUnprintable(std::string_view s) {
  // A leading quote forces quoting, so a result that starts with one is a quoted form.
  bool plain = s.empty() || s[0] != '"';
  for (size_t i = 0; plain && i < s.size();) {
    auto [cp, len] = sequenceAt(s, i);
    // A length of 0 would leave i in place, but it also clears plain, which ends the loop.
    plain = len > 0 && !unprintable(cp);
    i += len;
  }
  return plain ? std::string(s) : quoteString(s);
}

}  // namespace base
