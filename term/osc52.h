// The terminal sequence that sets the system clipboard: OSC 52, the selection "c" and the
// bytes in base64, ended by BEL. Terminals (and tmux) drop sequences much longer than about
// 100,000 bytes of content, so callers refuse larger ones.
#pragma once

#include <string>
#include <string_view>

namespace term {

inline constexpr size_t clipboardLimit = 100000;

// Standard base64 with padding.
std::string base64(std::string_view bytes);
std::string osc52Sequence(std::string_view bytes);

}  // namespace term
