// Copying bytes to the clipboard (term/osc52) with the message line's report: what the
// browser's 'y' and the value viewer's 'y' both say.
#pragma once

#include <string>
#include <string_view>

#include "term/terminal.h"

namespace widgets {

// Hands bytes to the terminal's clipboard unless they are more than terminals take;
// returns "Copied N bytes" or why they were not copied.
std::string copyToClipboard(term::Terminal& t, std::string_view bytes);

}  // namespace widgets
