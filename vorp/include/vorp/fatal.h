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

// Another process may truncate or replace an open file (the lock is advisory); a read of
// the map beyond the file's new end then raises SIGBUS. This installs the process's SIGBUS
// handler (once; later calls only change the arguments): a fault inside the map of an open
// file runs cleanup, writes prefix and "<file> was truncated or changed by another process
// while open" with a line feed to standard error, and exits with kFatalExitStatus. Any
// other SIGBUS runs cleanup, then the handler that was there before, or the default action.
// cleanup runs in the signal handler: it may only make async-signal-safe calls. prefix must
// live as long as the process.
void stopOnMapFaults(FatalCleanup cleanup, const char* prefix = "");

// Stops with "assertion failed: " + message when cond is false.
inline void assertThat(bool cond, const char* message) {
  if (!cond) [[unlikely]]
    fatal(std::string("assertion failed: ") + message);
}

}  // namespace vorp
