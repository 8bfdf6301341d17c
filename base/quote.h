// Display quoting: any bytes as one line of printable text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// Double-quoted with backslash escapes for quotes, backslashes, control characters and
// bytes that are not UTF-8; other characters are kept as they are.
std::string quoteString(std::string_view s);

// The bytes a quoted text stands for: s must be one double-quoted string whose quotes and
// backslashes inside are escaped, as quoteString writes it. Escapes: \" \\ \a \b \f \n \r
// \t \v, \xHH (one byte), \uHHHH (a character, as UTF-8; not a surrogate); every other
// byte stands for itself. None when s is not of that form. unquoteString(quoteString(b))
// is b for all bytes b.
std::optional<std::string> unquoteString(std::string_view s);

// A name from outside the program (a file name, an argument) as messages show it: as it is
// when it is UTF-8 with nothing unprintable in it and does not begin with a double quote,
// else quoted as above. So no name can put a control sequence on a terminal.
std::string quoteIfUnprintable(std::string_view s);

}  // namespace base
