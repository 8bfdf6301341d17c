// A hint ahead of a walk through a long value: the engine maps the file for random reads
// (no read-ahead), so a search, a find or a line count over a value that is not in the page
// cache would otherwise wait for its pages one at a time. Only a hint: failures are ignored.
#pragma once

#include <string_view>

namespace base {

// Asks the system to start reading the pages that bytes lie on.
void readAhead(std::string_view bytes);

}  // namespace base
