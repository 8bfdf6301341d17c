/*
 * Turns JSON text into tokens, pulling one byte at a time from an Input with a single byte of
 * lookahead. The caller drives it by asking for the token it needs next; white space before a
 * token is skipped and newlines there advance the line count. A false result is final for the
 * caller, since the bytes already consumed are not given back.
 */
#include "vorptool/json_read.h"

#include "base/utf8.h"
#include "vorptool/base64.h"
#include "vorptool/json_write.h"

namespace vorptool {

bool JsonReader::fail(std::string_view what) {
  if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + std::string(what);
  return false;
}

void JsonReader::space() {
  for (int c = in_.peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = in_.peek()) {
    if (c == '\n') line_++;
    in_.get();
  }
}

bool JsonReader::next(char c) {
  space();
  return in_.peek() == static_cast<unsigned char>(c);
}

bool JsonReader::expect(char c) {
  if (next(c)) {
    in_.get();
    return true;
  }
  // peek() returns -1 for a read error as well as for the end of the text, so the read error is
  // told first.
  if (!in_.error().empty()) return fail(in_.error());
  return fail(in_.peek() < 0 ? std::string("unexpected end, expected '") + c + "'" : std::string("expected '") + c + "'");
}

bool JsonReader::end() {
  space();
  if (in_.peek() < 0) return in_.error().empty() || fail(in_.error());
  return fail("text after the end of the document");
}

bool JsonReader::hex4(uint32_t& v) {
  v = 0;
  for (int k = 0; k < 4; k++) {
    int c = in_.get();
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return fail("bad \\u escape");
    v = v << 4 | uint32_t(d);
  }
  return true;
}

bool JsonReader::string(std::string& out) {
  out.clear();
  if (!expect('"')) return false;
  bool ascii = true;
  for (;;) {
    int c = in_.get();
    if (c < 0) return fail("unexpected end inside a string");
    if (c == '"') break;
    // A raw newline is refused here too, so counting lines only in space() keeps the number right.
    if (c < 0x20) return fail("control character inside a string");
    if (c >= 0x80) ascii = false;
    if (c != '\\') {
      out.push_back(char(c));
      continue;
    }
    c = in_.get();
    switch (c) {
      case '"': case '\\': case '/': out.push_back(char(c)); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        uint32_t cp;
        if (!hex4(cp)) return false;
        // A low half may only follow a high one, which consumes it below.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone surrogate in a \\u escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low;
          if (in_.get() != '\\' || in_.get() != 'u' || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
            return fail("lone surrogate in a \\u escape");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        base::appendUtf8(out, cp);
        break;
      }
      default: return fail("bad escape in a string");
    }
  }
  // Escapes append whole code points, so only raw bytes from 0x80 up call for the check.
  if (!ascii && !validUtf8(reinterpret_cast<const uint8_t*>(out.data()), out.size()))
    return fail("a string that is not UTF-8");
  return true;
}

bool JsonReader::bytes(std::string& out) {
  if (!next('{')) return string(out);
  in_.get();
  // scratch_ holds the member name first and then the base64 text, as string() clears it each
  // time.
  if (!string(scratch_)) return false;
  if (scratch_ != "base64") return fail("expected \"base64\"");
  if (!expect(':') || !string(scratch_)) return false;
  out.clear();
  if (!base64Decode(scratch_, out)) return fail("bad base64");
  return expect('}');
}

}  // namespace vorptool
