// Display quoting: any bytes as one line of printable text.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Double-quoted with backslash escapes for quotes, backslashes, control characters and
// bytes that are not UTF-8; other characters are kept as they are.
std::string quoteString(std::string_view s);

}  // namespace base
