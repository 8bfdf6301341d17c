#include "model/json.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "base/utf8.h"
#include "model/seen_buckets.h"

using vorp::Bytes;
using vorp::Error;

namespace {

// Text goes to the sink once this much has gathered. Escaping at most sextuples a byte
// (U+FFFD triples one), so the buffer stays below seven pieces whatever the values.
constexpr size_t kPiece = size_t(1) << 16;

// The escaped bytes of s, without quotes: the quote, the backslash and control bytes are
// escaped, each maximal subpart of an ill-formed UTF-8 sequence becomes U+FFFD (so the text
// is always UTF-8), and every other byte is copied as it is.
void appendEscaped(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const base::Utf8Step step = base::utf8Step(s, i);
      if (!step.valid) {
        out.append(s, run, i - run);
        base::appendUtf8(out, base::replacementChar);
        run = i + step.length;
      }
      i += step.length;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s, run, i - run);
    run = ++i;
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

// The length of the first slice of s to escape on its own: at most kPiece bytes, cut where
// no sequence (valid or not) goes on across the cut: before a byte that is not a
// continuation byte, which starts one of its own, or after four continuation bytes in a
// row, which no sequence can all hold.
size_t sliceLength(std::string_view s) {
  if (s.size() <= kPiece) return s.size();
  for (size_t cut = kPiece; cut >= kPiece - 3; --cut)
    if (!base::isContinuationByte(static_cast<unsigned char>(s[cut]))) return cut;
  return kPiece;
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
      const std::string_view slice = s.substr(0, sliceLength(s));
      s.remove_prefix(slice.size());
      appendEscaped(buf_, slice);
      if (Error e = drainIfFull()) return e;
    } while (!s.empty());
    put('"');
    return Error();
  }

  // b as one object, a level of nesting a frame on a stack of its own (any depth fits).
  // A bucket whose pages were met before under another name ends the walk with an error.
  Error bucket(vorp::Bucket* b) {
    struct Level {
      vorp::Bucket* bucket;
      vorp::Cursor cursor;
      size_t nameSize;       // of its key in the enclosing bucket
      bool started = false;  // the cursor is on an entry
      bool written = false;  // an entry has been written
    };
    model_detail::SeenBuckets seen;
    seen.firstVisit(*b);
    std::vector<Level> stack;
    stack.push_back({b, b->Cursor(), 0});
    put('{');
    while (!stack.empty()) {
      Level& level = stack.back();
      const auto [key, value] = level.started ? level.cursor.Next() : level.cursor.First();
      level.started = true;
      if (key.absent()) {
        const size_t nameSize = level.nameSize;
        stack.pop_back();
        put('}');
        if (!stack.empty()) count_.add(nameSize);
        if (Error e = drainIfFull()) return e;
        continue;
      }
      vorp::Bucket* nested = value.present() ? nullptr : level.bucket->Nested(key);
      if (value.absent() && !nested) continue;  // damaged: left out, as the tree leaves it
      if (level.written) put(',');
      level.written = true;
      if (Error e = quoted(key.view())) return e;
      put(':');
      if (nested) {
        if (!seen.firstVisit(*nested)) return Error::make(model_detail::readTwice(key.view()));
        put('{');
        stack.push_back({nested, nested->Cursor(), key.size()});
        continue;
      }
      if (Error e = quoted(value.view())) return e;
      count_.add(key.size() + value.size());
    }
    return Error();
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
