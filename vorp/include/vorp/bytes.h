// Bytes: a non-owning view of bytes that may be absent. Absent differs from present and
// empty: the engine reports a sub-bucket with an absent value and a pair with a present,
// possibly empty, one. Keys compare byte by byte as unsigned values, a prefix first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vorp {

class Bytes {
 public:
  // Absent.
  constexpr Bytes() = default;
  // Present (possibly empty). A null pointer with size 0 still counts as present.
  constexpr Bytes(const uint8_t* data, size_t size) : data_(data ? data : emptyByte()), size_(size) {}
  Bytes(const char* data, size_t size) : Bytes(reinterpret_cast<const uint8_t*>(data), size) {}
  // Present view of a string's bytes.
  static Bytes of(std::string_view s) { return Bytes(s.data(), s.size()); }

  bool present() const { return data_ != nullptr; }
  bool absent() const { return data_ == nullptr; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // True for absent and for present-but-empty.
  bool empty() const { return size_ == 0; }

  std::string_view view() const {
    return data_ ? std::string_view(reinterpret_cast<const char*>(data_), size_) : std::string_view();
  }
  std::string str() const { return std::string(view()); }

  // Unsigned bytewise order; absent sorts as empty.
  int compare(Bytes o) const {
    size_t n = size_ < o.size_ ? size_ : o.size_;
    // Most keys differ in their first eight bytes: compare those as one big-endian word.
    if (n >= 8) {
      uint64_t a, b;
      std::memcpy(&a, data_, 8);
      std::memcpy(&b, o.data_, 8);
      if (a != b) return __builtin_bswap64(a) < __builtin_bswap64(b) ? -1 : 1;
    }
    int c = n ? std::memcmp(data_, o.data_, n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return size_ < o.size_ ? -1 : (size_ > o.size_ ? 1 : 0);
  }
  // Same bytes (presence is not compared; use present() for that).
  bool sameBytes(Bytes o) const { return size_ == o.size_ && (size_ == 0 || std::memcmp(data_, o.data_, size_) == 0); }

 private:
  static constexpr const uint8_t* emptyByte() { return &kEmpty; }
  static constexpr uint8_t kEmpty = 0;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vorp
