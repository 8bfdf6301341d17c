/*
 * Writes a key or value as JSON in one of two forms, chosen by whether its bytes are valid UTF-8.
 * Both forms are built directly in Output's buffer: room is reserved for the text, filled through
 * a pointer, and the length used is committed.
 */
#include "vorptool/json_write.h"

#include <array>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "vorptool/base64.h"

namespace vorptool {

namespace {

// 0: copied as it is; 1: escaped.
constexpr std::array<uint8_t, 256> kEscape = [] {
  std::array<uint8_t, 256> t{};
  // Bytes from 0x80 up stay 0, so multi-byte characters are copied unchanged.
  for (int c = 0; c < 0x20; c++) t[c] = 1;
  t['"'] = t['\\'] = 1;
  return t;
}();

bool asciiWord(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  // A byte outside ASCII has its top bit set; the mask tests all eight at once, in either byte
  // order.
  return (w & 0x8080808080808080ull) == 0;
}

}  // namespace

bool validUtf8(const uint8_t* p, size_t n) {
  const std::string_view s(reinterpret_cast<const char*>(p), n);
  size_t i = 0;
  while (i < n) {
    // The bound keeps the eight-byte load inside the text; the last few bytes go singly.
    if (i + 8 <= n && asciiWord(p + i)) {
      i += 8;
    } else if (p[i] < 0x80) {
      i++;
    } else {
      // An invalid sequence decodes as U+FFFD for one byte; the real U+FFFD takes three.
      size_t at = i;
      if (base::decodeUtf8(s, i) == base::replacementChar && i == at + 1) return false;
    }
  }
  return true;
}

void writeJsonString(Output& out, const uint8_t* p, size_t n) {
  // Every byte takes at most six characters (\u00XX), plus the quotes.
  char* o = out.reserve(n * 6 + 2);
  char* start = o;
  *o++ = '"';
  for (size_t i = 0; i < n; i++) {
    uint8_t c = p[i];
    if (!kEscape[c]) {
      *o++ = char(c);
      continue;
    }
    *o++ = '\\';
    switch (c) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '\b': *o++ = 'b'; break;
      case '\f': *o++ = 'f'; break;
      case '\n': *o++ = 'n'; break;
      case '\r': *o++ = 'r'; break;
      case '\t': *o++ = 't'; break;
      default:
        static const char hex[] = "0123456789abcdef";
        *o++ = 'u';
        *o++ = '0';
        *o++ = '0';
        *o++ = hex[c >> 4];
        *o++ = hex[c & 15];
    }
  }
  *o++ = '"';
  // The reserve was for the worst case: one letter reserves 8 bytes and commits 3.
  out.commit(size_t(o - start));
}

void writeJsonBytes(Output& out, vorp::Bytes b) {
  if (validUtf8(b.data(), b.size())) return writeJsonString(out, b.data(), b.size());
  static constexpr char open[] = "{\"base64\": \"";
  const size_t len = base64Length(b.size());
  // sizeof counts the closing zero, hence the - 1: one input byte takes 12 + 4 + 2 = 18
  // characters.
  char* o = out.reserve(sizeof open - 1 + len + 2);
  std::memcpy(o, open, sizeof open - 1);
  base64Encode(b.data(), b.size(), o + sizeof open - 1);
  std::memcpy(o + sizeof open - 1 + len, "\"}", 2);
  out.commit(sizeof open - 1 + len + 2);
}

}  // namespace vorptool
