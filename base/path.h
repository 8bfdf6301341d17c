// The names of a path as one text, and back: "a → b → key" is how the program shows a path
// and how a typed one is read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Between the names of a path, shown or typed.
inline constexpr std::string_view pathSeparator = " → ";

// The names joined with sep ("" for no names).
std::string joinPath(std::span<const std::string> names, std::string_view sep = pathSeparator);
// The names between the separators of text, empty ones kept: one name for a text without a
// separator, so that splitting what joinPath made of names holding no separator gives them back.
std::vector<std::string> splitPath(std::string_view text, std::string_view sep = pathSeparator);

}  // namespace base
