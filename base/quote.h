// Display quoting: any bytes as one line of printable text.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Double-quoted with backslash escapes for quotes, backslashes, control characters and
// bytes that are not UTF-8; other characters are kept as they are.
std::string quoteString(std::string_view s);

// A name from outside the program (a file name, an argument) as messages show it: as it is
// when it is UTF-8 with nothing unprintable in it and does not begin with a double quote,
// else quoted as above. So no name can put a control sequence on a terminal.
std::string quoteIfUnprintable(std::string_view s);

}  // namespace base
