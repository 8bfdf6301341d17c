// The program's name, as the browser's title and the usage text show it.
#pragma once

#include <string_view>

inline constexpr std::string_view ProgramName = "dunskip";
