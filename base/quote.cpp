/*
 * Undoes display quoting in one pass over the text between the outer quotes, giving up with no
 * partial result at the first malformed escape or bare quote.
 */
#include "base/quote.h"

#include "base/utf8.h"

namespace base {

std::optional<std::string> unquoteString(std::string_view s) {
  // The length test stops a lone quote from serving as both ends.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  std::string out;
  auto hexValue = [&](size_t at, size_t digits) -> std::optional<uint32_t> {
    // Callers pass at no greater than s.size(), so the subtraction cannot wrap.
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
    // A backslash last in the body had escaped the closing quote.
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
        // Surrogates are refused here because appendUtf8 would turn them into U+FFFD.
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

}  // namespace base
