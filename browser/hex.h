// The detail pane's hex view: a value as `hexdump -C` prints it, one line at a time, so
// that drawing stops at the bottom of the screen however long the value is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Lines of data: an offset of at least eight hex digits, sixteen bytes in hex (a gap after
// the eighth), the same bytes between bars with '.' for every byte that is not printable
// ASCII; one "*" for a run of lines equal to the line before; the length last. Nothing for
// no bytes. data must outlive the dump.
class HexDump {
 public:
  explicit HexDump(std::string_view data) : data_(data) {}
  // The next line; none after the last.
  std::optional<std::string> next();

 private:
  std::string_view data_;
  size_t offset_ = 0;
  bool ended_ = false;
};
