#include "model/json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "base/utf8.h"

using vorp::Bytes;
using vorp::Error;

namespace {

// Text goes to the sink once this much has gathered. Escaping at most sextuples a byte
// (U+FFFD triples one), so the buffer stays below seven pieces whatever the values.
constexpr size_t kPiece = size_t(1) << 16;

// What one byte becomes when it is all there is to it: itself (printable ASCII), its
// escape, or U+FFFD (a byte that starts no UTF-8 sequence); length 0 for a lead byte, whose
// sequence is decoded. A table, so that binary values cost no branch a byte.
struct ByteText {
  char text[6];
  uint8_t length;
};
constexpr std::array<ByteText, 256> kByteText = [] {
  std::array<ByteText, 256> t{};
  constexpr char hex[] = "0123456789abcdef";
  for (int c = 0; c < 256; ++c) {
    ByteText& b = t[static_cast<size_t>(c)];
    auto set = [&b](std::string_view text) {
      for (size_t k = 0; k < text.size(); ++k) b.text[k] = text[k];
      b.length = static_cast<uint8_t>(text.size());
    };
    switch (c) {
      case '"': set("\\\""); continue;
      case '\\': set("\\\\"); continue;
      case '\b': set("\\b"); continue;
      case '\f': set("\\f"); continue;
      case '\n': set("\\n"); continue;
      case '\r': set("\\r"); continue;
      case '\t': set("\\t"); continue;
      default: break;
    }
    if (c < 0x20) {
      const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
      set({u, sizeof u});
    } else if (c < 0x80) {
      const char one = static_cast<char>(c);
      set({&one, 1});
    } else if (c < 0xC2 || c > 0xF4) {
      set(base::replacementUtf8);
    }
  }
  return t;
}();

// Whether each of the eight bytes at p is only copied: printable ASCII, neither the quote nor
// the backslash (the word tests of "Bit Twiddling Hacks": a byte zero, a byte below n).
bool plainWord(const char* p) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  auto anyBelow = [&](uint64_t v, uint64_t n) { return (v - ones * n) & ~v & highs; };
  return !((w & highs) | anyBelow(w, 0x20) | anyBelow(w ^ (ones * '"'), 1) |
           anyBelow(w ^ (ones * '\\'), 1));
}

// The escaped bytes of s, without quotes: the quote, the backslash and control bytes are
// escaped, each maximal subpart of an ill-formed UTF-8 sequence becomes U+FFFD (so the text
// is always UTF-8), and every other byte is copied as it is. Written through a pointer
// into room made first, six bytes for each (the most a byte becomes).
void appendEscaped(std::string& out, std::string_view s) {
  const size_t at = out.size();
  out.resize(at + s.size() * 6 + 6);  // and room for a whole table entry at the end
  char* o = out.data() + at;
  for (size_t i = 0; i < s.size();) {
    if (s.size() - i >= 8 && plainWord(s.data() + i)) {  // text goes eight bytes a step
      std::memcpy(o, s.data() + i, 8);
      o += 8;
      i += 8;
      continue;
    }
    const ByteText& b = kByteText[static_cast<unsigned char>(s[i])];
    if (b.length) {
      std::memcpy(o, b.text, sizeof b.text);
      o += b.length;
      ++i;
      continue;
    }
    const base::Utf8Step step = base::utf8StepMultibyte(s, i);
    const std::string_view bytes = step.valid ? s.substr(i, step.length) : base::replacementUtf8;
    std::memcpy(o, bytes.data(), bytes.size());
    o += bytes.size();
    i += step.length;
  }
  out.resize(static_cast<size_t>(o - out.data()));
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
    // Below a piece, a few marks, and the room appendEscaped makes for one slice.
    buf_.reserve(kPiece * 7 + 16);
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

  // b as one object, from the engine's walk by name: nesting of any depth costs no C++
  // stack. A bucket whose pages were met before under another name ends it with an error.
  Error bucket(vorp::Bucket* b) {
    using Step = vorp::BucketWalk::Step;
    vorp::BucketWalk walk(*b, vorp::BucketWalk::Open::byName);
    bool written = false;  // the object open last has an entry
    put('{');
    for (Step step; (step = walk.Next()) != Step::End;) {
      if (step == Step::Unopened) continue;  // damaged: left out, as the tree leaves it
      if (step == Step::Leave) {
        put('}');
        written = true;
        count_.add(walk.Key().size());
        if (Error e = drainIfFull()) return e;
        continue;
      }
      if (written) put(',');
      if (Error e = quoted(walk.Key().view())) return e;
      put(':');
      written = step == Step::Pair;
      if (step == Step::Enter) {
        put('{');
        continue;
      }
      if (Error e = quoted(walk.Value().view())) return e;
      count_.add(walk.Key().size() + walk.Value().size());
    }
    if (walk.Err()) return walk.Err();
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
