// Standard base64 with padding (RFC 4648, section 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorptool {

inline constexpr size_t base64Length(size_t n) { return (n + 2) / 3 * 4; }
// Writes base64Length(n) characters at out.
void base64Encode(const uint8_t* in, size_t n, char* out);
// Appends the decoded bytes to out; false on a character outside the alphabet, a length
// that is not a multiple of four, or misplaced padding.
bool base64Decode(std::string_view in, std::string& out);

}  // namespace vorptool
