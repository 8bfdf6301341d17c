// Buffered standard streams of a subcommand: an output that writes in large blocks (to a
// descriptor, or to a string in tests) and an input read block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vorptool {

class Output {
 public:
  explicit Output(int fd) : fd_(fd), buf_(kBlock) {}
  explicit Output(std::string* into) : into_(into), buf_(kBlock) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { flush(); }

  void write(std::string_view s) {
    if (len_ + s.size() > buf_.size()) flush();
    if (s.size() >= buf_.size()) return drain(s.data(), s.size());
    std::memcpy(buf_.data() + len_, s.data(), s.size());
    len_ += s.size();
  }
  void put(char c) {
    if (len_ == buf_.size()) flush();
    buf_[len_++] = c;
  }
  // Room for n more bytes, for writers that fill the buffer in place: reserve, write at
  // most n bytes through the pointer, then commit the number written.
  char* reserve(size_t n) {
    if (len_ + n > buf_.size()) {
      flush();
      if (n > buf_.size()) buf_.resize(n);
    }
    return buf_.data() + len_;
  }
  void commit(size_t n) { len_ += n; }

  // Writes out what is buffered. False once a write failed (the system's message in error()).
  bool flush();
  const std::string& error() const { return error_; }

  static constexpr size_t kBlock = 1 << 20;

 private:
  void drain(const char* p, size_t n);

  int fd_ = -1;
  std::string* into_ = nullptr;
  std::vector<char> buf_;
  size_t len_ = 0;
  std::string error_;
};

class Input {
 public:
  explicit Input(int fd) : fd_(fd) {}
  explicit Input(std::string_view s) : data_(s.begin(), s.end()), end_(data_.size()), eof_(true) {}

  // The next byte, or -1 at the end (or after a read error: error() then says why).
  int peek() {
    if (pos_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(data_[pos_]);
  }
  int get() {
    int c = peek();
    if (c >= 0) pos_++;
    return c;
  }
  // Appends everything that is left to out.
  bool readAll(std::string& out);
  const std::string& error() const { return error_; }

 private:
  bool fill();

  int fd_ = -1;
  std::vector<char> data_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  std::string error_;
};

}  // namespace vorptool
