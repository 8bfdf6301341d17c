/*
 * Flattens the database depth first inside one View: a bucket's name precedes its contents, and a
 * key precedes its value or its nested bucket's contents.
 */
#include "bench/plain_copy.h"

namespace bench {
namespace {

vorp::Error copyBucket(vorp::Bucket* b, std::vector<std::string>& out) {
  return b->ForEach([&](vorp::Bytes k, vorp::Bytes v) -> vorp::Error {
    out.emplace_back(k.view());
    // Without a value, k names a nested bucket, copied recursively.
    if (v.present()) {
      out.emplace_back(v.view());
      return vorp::Error();
    }
    return copyBucket(b->Nested(k), out);
  });
}

}  // namespace

vorp::Error plainCopy(vorp::DB& handle, std::vector<std::string>& out) {
  return handle.View([&](vorp::Tx& tx) -> vorp::Error {
    return tx.ForEach([&](vorp::Bytes name, vorp::Bucket* b) -> vorp::Error {
      out.emplace_back(name.view());
      return copyBucket(b, out);
    });
  });
}

}  // namespace bench
