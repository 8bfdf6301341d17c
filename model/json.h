// JSON text of engine buckets and pairs, made in pieces of bounded size and handed to a sink
// as it goes, so that a bucket of any size is written in the memory of one piece and of the
// walk's depth: entries in key order, pairs as strings, sub-buckets as objects, no
// whitespace. Strings are escaped (quote, backslash, control bytes) and always UTF-8: each
// maximal subpart of a sequence that is not (base::utf8Step) becomes U+FFFD; valid UTF-8
// is kept as stored. So the text is for reading; `vorp dump` is the lossless form.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "model/progress.h"
#include "model/text_sink.h"
#include "vorp/vorp.h"
#include "vorp/walk.h"

// The JSON text of a bucket (or of one pair) made a step at a time, so that an export runs
// beside the keys: each step stops at a progress point or within a slice of its deadline,
// however long a value. Pieces go to the sink as they gather; its first error ends the
// walk. The bucket's transaction must stay open while the writer lives.
class JsonWriter {
 public:
  using Clock = std::chrono::steady_clock;

  JsonWriter(vorp::Bucket* b, TextSink sink);
  JsonWriter(std::string_view key, std::string_view value, TextSink sink);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // Writes until the text is all handed over, a progress point or deadline; true at the end
  // (error() then tells whether it is whole).
  bool step(Clock::time_point deadline);
  // The entries written (pairs and sub-buckets), told every few thousand.
  const Progress& progress() const { return count_.done(); }
  const vorp::Error& error() const { return err_; }

 private:
  // What follows the string being written.
  enum class Then { pairValue, pairEnd, entryValue, entryEnd, bucket };
  void put(char c) { buf_ += c; }
  void startString(std::string_view s, Then then);
  vorp::Error finish();
  vorp::Error drainIfFull();

  TextSink sink_;
  ProgressCounter count_;
  std::string buf_;
  std::optional<vorp::BucketWalk> walk_;  // absent: the writer of one pair
  bool written_ = false;                  // the object open last has an entry
  std::string_view string_;               // the rest of the string being written
  bool inString_ = false;
  Then then_ = Then::entryEnd;
  std::string_view value_;   // the value after the key being written
  uint64_t countBytes_ = 0;  // of the entry being written
  bool pause_ = false;
  bool done_ = false;
  vorp::Error err_;
};

// The bucket b as one JSON object. Progress counts the entries written (pairs and
// sub-buckets). The first error of the sink stops the walk and is returned.
vorp::Error writeBucketJSON(vorp::Bucket* b, const TextSink& sink, const ProgressFn& progress = {});
// The pair key = value as {"key":"value"}.
vorp::Error writePairJSON(std::string_view key, std::string_view value, const TextSink& sink);
// writeBucketJSON's text as one string.
std::string genJSONString(vorp::Bucket* b);
