#include "bench/plain_copy.h"

namespace bench {
namespace {

void copyBucket(vorp::Bucket* b, std::vector<std::string>& out) {
  b->ForEach([&](vorp::Bytes k, vorp::Bytes v) -> vorp::Error {
    out.emplace_back(k.view());
    if (v.present())
      out.emplace_back(v.view());
    else
      copyBucket(b->Nested(k), out);
    return vorp::Error();
  });
}

}  // namespace

vorp::Error plainCopy(vorp::DB& handle, std::vector<std::string>& out) {
  return handle.View([&](vorp::Tx& tx) -> vorp::Error {
    return tx.ForEach([&](vorp::Bytes name, vorp::Bucket* b) -> vorp::Error {
      out.emplace_back(name.view());
      copyBucket(b, out);
      return vorp::Error();
    });
  });
}

}  // namespace bench
