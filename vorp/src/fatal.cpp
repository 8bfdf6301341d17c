#include "vorp/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vorp {

namespace {
std::atomic<FatalCleanup> cleanupHook{nullptr};
}

void setFatalCleanup(FatalCleanup cleanup) { cleanupHook.store(cleanup); }

void fatal(const std::string& message) {
  // Run the hook once, even if it stops again itself.
  if (FatalCleanup hook = cleanupHook.exchange(nullptr)) hook();
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace vorp
