// JSON text of engine buckets and pairs, made in pieces of bounded size and handed to a sink
// as it goes, so that a bucket of any size is written in the memory of one piece and of the
// walk's depth: entries in key order, pairs as strings, sub-buckets as objects, no
// whitespace. Strings are escaped (quote, backslash, control bytes) and always UTF-8: each
// maximal subpart of a sequence that is not (base::utf8Step) becomes U+FFFD; valid UTF-8
// is kept as stored. So the text is for reading; `vorp dump` is the lossless form.
#pragma once

#include <string>
#include <string_view>

#include "model/progress.h"
#include "model/text_sink.h"
#include "vorp/vorp.h"

// The bucket b as one JSON object. Progress counts the entries written (pairs and
// sub-buckets). The first error of the sink stops the walk and is returned.
vorp::Error writeBucketJSON(vorp::Bucket* b, const TextSink& sink, const ProgressFn& progress = {});
// The pair key = value as {"key":"value"}.
vorp::Error writePairJSON(std::string_view key, std::string_view value, const TextSink& sink);
// writeBucketJSON's text as one string.
std::string genJSONString(vorp::Bucket* b);
