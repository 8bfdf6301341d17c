#include "model/json.h"

#include <algorithm>
#include <tuple>

using vorp::Bytes;
using vorp::Error;

namespace {

// Text goes to the sink once this much has gathered. Escaping at most sextuples a byte, so
// the buffer stays below seven pieces whatever the values.
constexpr size_t kPiece = size_t(1) << 16;

// The escaped bytes of s, without quotes: the quote, the backslash and control bytes are
// escaped, every other byte (UTF-8 or not) is copied as it is.
void appendEscaped(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s, run, s.size() - run);
}

class JsonOut {
 public:
  JsonOut(const TextSink& sink, const ProgressFn& progress) : sink_(sink), count_(progress) {
    buf_.reserve(kPiece * 7);
  }

  void put(char c) { buf_ += c; }

  // s as a JSON string, a big one slice by slice so that the buffer stays bounded.
  Error quoted(std::string_view s) {
    put('"');
    do {
      const std::string_view slice = s.substr(0, kPiece);
      s.remove_prefix(slice.size());
      appendEscaped(buf_, slice);
      if (Error e = drainIfFull()) return e;
    } while (!s.empty());
    put('"');
    return Error();
  }

  Error bucket(vorp::Bucket* b) {
    put('{');
    vorp::Cursor c = b->Cursor();
    bool first = true;
    for (auto [key, value] = c.First(); key.present(); std::tie(key, value) = c.Next()) {
      vorp::Bucket* nested = value.present() ? nullptr : b->Nested(key);
      if (value.absent() && !nested) continue;  // damaged: left out, as the tree leaves it
      if (!first) put(',');
      first = false;
      if (Error e = quoted(key.view())) return e;
      put(':');
      if (Error e = nested ? bucket(nested) : quoted(value.view())) return e;
      count_.add(key.size() + value.size());
    }
    put('}');
    return drainIfFull();
  }

  // Hands over what is left.
  Error finish() {
    if (buf_.empty()) return Error();
    Error e = sink_(buf_);
    buf_.clear();
    return e;
  }

 private:
  Error drainIfFull() { return buf_.size() < kPiece ? Error() : finish(); }

  const TextSink& sink_;
  ProgressCounter count_;
  std::string buf_;
};

}  // namespace

Error writeBucketJSON(vorp::Bucket* b, const TextSink& sink, const ProgressFn& progress) {
  JsonOut out(sink, progress);
  if (Error e = out.bucket(b)) return e;
  return out.finish();
}

Error writePairJSON(std::string_view key, std::string_view value, const TextSink& sink) {
  JsonOut out(sink, {});
  out.put('{');
  if (Error e = out.quoted(key)) return e;
  out.put(':');
  if (Error e = out.quoted(value)) return e;
  out.put('}');
  return out.finish();
}

std::string genJSONString(vorp::Bucket* b) {
  std::string text;
  (void)writeBucketJSON(b, [&](std::string_view piece) {
    text += piece;
    return Error();
  });
  return text;
}
