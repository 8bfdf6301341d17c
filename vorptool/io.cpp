/*
 * Moves blocks between the buffers of Output and Input and their descriptors or string. Output's
 * inline writers come here when the buffer fills, Input's peek() when its block is used up. A
 * failure sticks: later output is dropped, and later reads report the end.
 */
#include "vorptool/io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorptool {

void Output::drain(const char* p, size_t n) {
  if (into_) {
    into_->append(p, n);
    return;
  }
  while (n > 0 && error_.empty()) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return;
    }
    // A write may take only part of the block; the rest goes round again.
    p += w;
    n -= size_t(w);
  }
}

bool Output::flush() {
  if (len_ > 0) {
    drain(buf_.data(), len_);
    len_ = 0;
  }
  return error_.empty();
}

bool Input::fill() {
  if (eof_) return false;
  if (data_.size() < (1 << 20)) data_.resize(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd_, data_.data(), data_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error_ = std::strerror(errno);
      eof_ = true;
      return false;
    }
    pos_ = 0;
    end_ = size_t(n);
    return true;
  }
}

bool Input::readAll(std::string& out) {
  while (peek() >= 0) {
    out.append(data_.data() + pos_, end_ - pos_);
    pos_ = end_;
  }
  return error_.empty();
}

}  // namespace vorptool
