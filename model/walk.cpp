/*
 * Goes down one nested bucket per name and stops at the first name that yields none.
 */
#include "model/walk.h"

PathWalk walkBuckets(vorp::Bucket* from, std::span<const std::string> names,
                     std::vector<vorp::Bucket*>* way) {
  vorp::Bucket* b = from;
  if (way) way->push_back(b);
  for (size_t i = 0; i < names.size(); ++i) {
    vorp::Bucket* next = b->Nested(vorp::Bytes::of(names[i]));
    if (!next) return {nullptr, b, i};
    b = next;
    if (way) way->push_back(b);
  }
  // missing is 0 here too, so only bucket tells success from a failure at names[0].
  return {b, b, 0};
}
