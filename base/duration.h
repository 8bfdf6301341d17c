// Durations as text: the forms a command line takes (500ms, 1.5s, 1m30s) and prints.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// A possibly signed sequence of decimal numbers, each with an optional fraction and a
// unit (ns, us, µs, ms, s, m, h); "0" alone needs no unit. Nothing on a malformed or
// out-of-range text.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view s);

// The shortest unit form: 1s, 1.5s, 1m30s, 500ms, 0s, -2h0m0s.
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace base
