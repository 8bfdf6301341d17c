// Display quoting: any bytes as one line of printable text. Quoting is header-only (as is
// base/utf8.h), so that the engine, an archive installed alone, quotes its messages with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"

namespace base {

namespace quote_detail {

// The code point at s[i] and its length; length 0 for a byte that starts no valid sequence
// (a stored U+FFFD is three bytes long).
inline std::pair<uint32_t, size_t> sequenceAt(std::string_view s, size_t i) {
  size_t next = i;
  const char32_t cp = decodeUtf8(s, next);
  if (cp == replacementChar && next - i == 1) return {0, 0};
  return {static_cast<uint32_t>(cp), next - i};
}

inline void appendHex(std::string& out, uint32_t v, int digits) {
  static const char hex[] = "0123456789abcdef";
  for (int k = digits - 1; k >= 0; k--) out += hex[(v >> (4 * k)) & 0xF];
}

// Code points written as \x or \u escapes: C0 and C1 controls, DEL, the soft hyphen and
// the byte-order mark, none of which shows as itself.
inline bool unprintable(uint32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xAD || cp == 0xFEFF;
}

}  // namespace quote_detail

// Double-quoted with backslash escapes for quotes, backslashes, control characters and
// bytes that are not UTF-8; other characters are kept as they are.
inline std::string quoteString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = quote_detail::sequenceAt(s, i);
    if (len == 0) {
      out += "\\x";
      quote_detail::appendHex(out, static_cast<unsigned char>(s[i]), 2);
      i++;
      continue;
    }
    std::string_view raw = s.substr(i, len);
    i += len;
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
      quote_detail::appendHex(out, cp, 2);
    } else if (quote_detail::unprintable(cp)) {
      out += "\\u";
      quote_detail::appendHex(out, cp, 4);
    } else {
      out += raw;
    }
  }
  out += '"';
  return out;
}

// The bytes a quoted text stands for: s must be one double-quoted string whose quotes and
// backslashes inside are escaped, as quoteString writes it. Escapes: \" \\ \a \b \f \n \r
// \t \v, \xHH (one byte), \uHHHH (a character, as UTF-8; not a surrogate); every other
// byte stands for itself. None when s is not of that form. unquoteString(quoteString(b))
// is b for all bytes b.
std::optional<std::string> unquoteString(std::string_view s);

// A name from outside the program (a file name, an argument) as messages show it: as it is
// when it is UTF-8 with nothing unprintable in it and does not begin with a double quote,
// else quoted as above. So no name can put a control sequence on a terminal.
inline std::string quoteIfUnprintable(std::string_view s) {
  bool plain = s.empty() || s[0] != '"';
  for (size_t i = 0; plain && i < s.size();) {
    auto [cp, len] = quote_detail::sequenceAt(s, i);
    plain = len > 0 && !quote_detail::unprintable(cp);
    i += len;
  }
  return plain ? std::string(s) : quoteString(s);
}

}  // namespace base
