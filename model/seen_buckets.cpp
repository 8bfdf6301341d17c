/*
 * Tells buckets apart by their first key's address, and words the error for a repeat.
 */
#include "model/seen_buckets.h"

#include "base/quote.h"

namespace model_detail {

const void* contentsOf(const vorp::Bucket& b) {
  vorp::Cursor c = b.Cursor();
  const vorp::Bytes first = c.First().first;
  // The address, not the bytes, so equal first keys on separate pages stay distinct.
  return first.present() ? first.data() : nullptr;
}

std::string readTwice(std::string_view name) {
  return "damaged file: bucket " + base::quoteString(name) +
         " shares its pages with another bucket";
}

}  // namespace model_detail
