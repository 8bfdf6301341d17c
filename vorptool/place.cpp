#include "vorptool/place.h"

#include "base/quote.h"
#include "vorptool/json_write.h"

namespace vorptool {

vorp::Error Place::forEach(const std::function<vorp::Error(vorp::Bytes, vorp::Bytes)>& fn) const {
  if (bucket_) return bucket_->ForEach(fn);
  return tx_->ForEach([&](vorp::Bytes name, vorp::Bucket*) { return fn(name, vorp::Bytes()); });
}

std::string shownName(std::string_view name) {
  bool plain = !name.empty() && name[0] != '"' &&
               validUtf8(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  for (char c : name) plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '/' && c != '\\';
  return plain ? std::string(name) : base::quoteString(name);
}

std::string shownPath(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : "/") + shownName(n);
  return s;
}

Reached reach(vorp::Tx& tx, const std::vector<std::string>& names, bool create) {
  Place at = Place::top(tx);
  for (size_t i = 0; i < names.size(); i++) {
    vorp::Bytes name = vorp::Bytes::of(names[i]);
    vorp::Bucket* next = at.nested(name);
    if (!next && create) {
      auto [made, err] = at.create(name);
      if (err) {
        std::vector<std::string> upTo(names.begin(), names.begin() + long(i) + 1);
        return {at, shownPath(upTo) + ": " + err.message()};
      }
      next = made;
    }
    if (!next) {
      std::vector<std::string> upTo(names.begin(), names.begin() + long(i) + 1);
      return {at, "no bucket " + shownPath(upTo)};
    }
    at = Place(tx, next);
  }
  return {at, ""};
}

}  // namespace vorptool

