// Joining the names of a path into one text.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace base {

// The names joined with sep ("" for no names).
std::string joinPath(std::span<const std::string> names, std::string_view sep);

}  // namespace base
