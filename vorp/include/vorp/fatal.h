// The one way the process stops on a broken invariant: run the registered clean-up (the
// program restores the terminal there), print the message and a line feed to standard
// error, exit with kFatalExitStatus. Never returns.
#pragma once

#include <string>

namespace vorp {

inline constexpr int kFatalExitStatus = 70;

using FatalCleanup = void (*)();

// Registers the clean-up that runs before the message is printed (nullptr for none).
void setFatalCleanup(FatalCleanup cleanup);

[[noreturn]] void fatal(const std::string& message);

// Stops with "assertion failed: " + message when cond is false.
inline void assertThat(bool cond, const char* message) {
  if (!cond) [[unlikely]]
    fatal(std::string("assertion failed: ") + message);
}

}  // namespace vorp
