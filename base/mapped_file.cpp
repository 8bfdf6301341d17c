/*
 * Keeps one owner for each mapping: moves empty the source, so only the destination unmaps it.
 */
#include "base/mapped_file.h"

#include <sys/mman.h>

#include <utility>

namespace base {

MappedFile::MappedFile(MappedFile&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
  // Without this test a self-move would unmap its own bytes.
  if (this != &o) {
    reset();
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
  }
  return *this;
}

bool MappedFile::map(int fd, size_t size) {
  // The old map goes first, so a failed call leaves the object empty.
  reset();
  if (size == 0) return true;  // a map of no bytes is not one the system makes
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return false;
  data_ = p;
  size_ = size;
  return true;
}

void MappedFile::reset() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace base
