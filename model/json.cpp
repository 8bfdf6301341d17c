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

}  // namespace

// b as one object, from the engine's walk by name (nesting of any depth costs no C++ stack);
// a string, a big one slice by slice, so that the buffer stays bounded and a step stops
// within a slice of its deadline.
JsonWriter::JsonWriter(vorp::Bucket* b, TextSink sink)
    : sink_(std::move(sink)), count_([this](const Progress&) { pause_ = true; }) {
  // Below a piece, a few marks, and the room appendEscaped makes for one slice.
  buf_.reserve(kPiece * 7 + 16);
  walk_.emplace(*b, vorp::BucketWalk::Open::byName);
  put('{');
}

JsonWriter::JsonWriter(std::string_view key, std::string_view value, TextSink sink)
    : sink_(std::move(sink)), count_({}) {
  buf_.reserve(kPiece * 7 + 16);
  put('{');
  startString(key, Then::pairValue);
  value_ = value;
}

JsonWriter::~JsonWriter() = default;

void JsonWriter::startString(std::string_view s, Then then) {
  put('"');
  string_ = s;
  inString_ = true;
  then_ = then;
}

bool JsonWriter::step(Clock::time_point deadline) {
  using Step = vorp::BucketWalk::Step;
  for (bool first = true; !done_; first = false) {
    if (err_) return done_ = true;
    // Between two pieces of work (not before the first: every step makes headway).
    if (!first && (pause_ || Clock::now() >= deadline)) {
      pause_ = false;
      return false;
    }
    if (inString_) {
      const std::string_view slice = string_.substr(0, sliceLength(string_));
      string_.remove_prefix(slice.size());
      appendEscaped(buf_, slice);
      err_ = drainIfFull();
      if (!string_.empty()) continue;
      inString_ = false;
      put('"');
      switch (then_) {
        case Then::pairValue:
          put(':');
          startString(value_, Then::pairEnd);
          break;
        case Then::pairEnd:
          put('}');
          err_ = finish();
          done_ = true;
          break;
        case Then::entryValue:
          put(':');
          startString(value_, Then::entryEnd);
          break;
        case Then::entryEnd: count_.add(countBytes_); break;
        case Then::bucket:
          put(':');
          put('{');
          break;
      }
      continue;
    }
    const Step step = walk_->Next();
    if (step == Step::Unopened) continue;  // damaged: left out, as the tree leaves it
    if (step == Step::End) {
      // A bucket whose pages were met before under another name ends it with an error.
      if (walk_->Err()) {
        err_ = walk_->Err();
        continue;
      }
      put('}');
      err_ = finish();
      done_ = true;
      break;
    }
    if (step == Step::Leave) {
      put('}');
      written_ = true;
      count_.add(walk_->Key().size());
      err_ = drainIfFull();
      continue;
    }
    if (written_) put(',');
    written_ = step == Step::Pair;
    if (step == Step::Enter) {
      startString(walk_->Key().view(), Then::bucket);
      continue;
    }
    value_ = walk_->Value().view();
    countBytes_ = walk_->Key().size() + walk_->Value().size();
    startString(walk_->Key().view(), Then::entryValue);
  }
  return true;
}

Error JsonWriter::finish() {
  if (buf_.empty()) return Error();
  Error e = sink_(buf_);
  buf_.clear();
  return e;
}

Error JsonWriter::drainIfFull() { return buf_.size() < kPiece ? Error() : finish(); }

Error writeBucketJSON(vorp::Bucket* b, const TextSink& sink, const ProgressFn& progress) {
  JsonWriter out(b, sink);
  while (!out.step(JsonWriter::Clock::time_point::max()))
    if (progress) progress(out.progress());
  return out.error();
}

Error writePairJSON(std::string_view key, std::string_view value, const TextSink& sink) {
  JsonWriter out(key, value, sink);
  while (!out.step(JsonWriter::Clock::time_point::max())) {
  }
  return out.error();
}

std::string genJSONString(vorp::Bucket* b) {
  std::string text;
  (void)writeBucketJSON(b, [&](std::string_view piece) {
    text += piece;
    return Error();
  });
  return text;
}
