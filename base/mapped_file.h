// The bytes of an open regular file, mapped read-only and private: they are read where the
// file's pages lie, never copied into memory of the process's own. The map is undone when
// the object goes. A file cut shorter by another process while mapped would fault on
// reading its lost end: map only files the program alone writes.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

class MappedFile {
 public:
  // No bytes.
  MappedFile() = default;
  MappedFile(MappedFile&& o) noexcept;
  MappedFile& operator=(MappedFile&& o) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { reset(); }

  // The first size bytes of fd (none for 0) in place of what was mapped before; false with
  // errno set when the map fails, and then no bytes.
  bool map(int fd, size_t size);
  std::string_view view() const { return {static_cast<const char*>(data_), size_}; }
  size_t size() const { return size_; }
  // No bytes again.
  void reset();

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace base
