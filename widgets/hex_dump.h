// Values as `hexdump -C` lays them out: the rows of the detail pane's hex view (sixteen
// bytes, runs of equal rows folded, one row at a time so that drawing stops at the bottom
// of the screen however long the value is) and the rows of the value viewer (as many bytes
// as fit, every row shown, so that row r always starts at byte r * bytes per row).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace widgets {

// One row: an offset of at least eight hex digits, two spaces, each byte in hex followed by
// a space (an extra space before every eighth byte after the first), the row padded to
// perRow bytes, then the bytes between bars with '.' for every byte that is not printable
// ASCII (not padded). bytes holds at most perRow bytes.
std::string hexRow(size_t offset, std::string_view bytes, size_t perRow);
// The cells a full row of perRow bytes takes (78 for sixteen).
size_t hexRowWidth(size_t perRow);
// The most bytes a row of at most width cells holds, a multiple of eight from eight on;
// at least one.
size_t hexBytesPerRow(int width);

// Rows of data, sixteen bytes each; one "*" for a run of rows equal to the row before; the
// length last. Nothing for no bytes. data must outlive the dump.
class HexDump {
 public:
  explicit HexDump(std::string_view data) : data_(data) {}
  // The next row; none after the last.
  std::optional<std::string> next();

 private:
  std::string_view data_;
  size_t offset_ = 0;
  bool ended_ = false;
};

}  // namespace widgets
