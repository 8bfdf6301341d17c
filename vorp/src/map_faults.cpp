#include "map_faults.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string_view>

#include "base/quote.h"
#include "vorp/fatal.h"

namespace vorp {

namespace {

// Process-wide, because a signal handler can reach nothing else: the handler finds the map
// and its message here without locks or allocation, so every field is published through
// the slot's state with release and read after an acquire. Owned by this file; DBImpl
// writes it only through add and remove.
enum class SlotState : int { free, writing, live };

struct Slot {
  std::atomic<SlotState> state{SlotState::free};
  std::atomic<uintptr_t> begin{0}, end{0};
  std::string message;  // written while writing, read while live
};

// Room for the current and the retired maps of many open files at once.
constexpr size_t kSlots = 256;
std::array<Slot, kSlots> slots;

std::atomic<FatalCleanup> signalCleanup{nullptr};
std::atomic<const char*> messagePrefix{""};
std::atomic<bool> installed{false};
struct sigaction previous {};  // written once, before the handler is installed

const Slot* slotHolding(const void* addr) {
  const auto a = reinterpret_cast<uintptr_t>(addr);
  for (const Slot& s : slots)
    if (s.state.load(std::memory_order_acquire) == SlotState::live &&
        a >= s.begin.load(std::memory_order_relaxed) && a < s.end.load(std::memory_order_relaxed))
      return &s;
  return nullptr;
}

void writeAll(std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, s.data(), s.size());
    if (n <= 0) return;  // EINTR cannot come: the handler runs with the signals it needs
    s.remove_prefix(size_t(n));
  }
}

// Only async-signal-safe calls from here on: write, sigaction, raise, _exit, and the
// cleanup, which promises the same.
void onBusError(int signo, siginfo_t* info, void* context) {
  if (FatalCleanup cleanup = signalCleanup.exchange(nullptr)) cleanup();
  // A SIGBUS sent by a process (si_code <= 0) carries no fault address.
  if (const Slot* s = info->si_code > 0 ? slotHolding(info->si_addr) : nullptr) {
    writeAll(messagePrefix.load());
    writeAll(s->message);
    ::_exit(kFatalExitStatus);
  }
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) return previous.sa_sigaction(signo, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    return previous.sa_handler(signo);
  }
  // The default action: delivered once this handler returns, which unblocks the signal.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  (void)sigaction(signo, &dfl, nullptr);
  (void)raise(signo);
}

}  // namespace

namespace mapFaults {

void add(const uint8_t* addr, size_t len, const std::string& path) {
  if (!addr || len == 0) return;
  for (Slot& s : slots) {
    SlotState expected = SlotState::free;
    if (!s.state.compare_exchange_strong(expected, SlotState::writing, std::memory_order_acquire))
      continue;
    s.begin.store(reinterpret_cast<uintptr_t>(addr), std::memory_order_relaxed);
    s.end.store(reinterpret_cast<uintptr_t>(addr) + len, std::memory_order_relaxed);
    s.message = base::quoteIfUnprintable(path) +
                " was truncated or changed by another process while open\n";
    s.state.store(SlotState::live, std::memory_order_release);
    return;
  }
}

void remove(const uint8_t* addr) {
  if (!addr) return;
  for (Slot& s : slots) {
    SlotState expected = SlotState::live;
    if (s.begin.load(std::memory_order_relaxed) != reinterpret_cast<uintptr_t>(addr) ||
        !s.state.compare_exchange_strong(expected, SlotState::writing, std::memory_order_acquire))
      continue;
    s.begin.store(0, std::memory_order_relaxed);
    s.end.store(0, std::memory_order_relaxed);
    s.message.clear();
    s.state.store(SlotState::free, std::memory_order_release);
    return;
  }
}

}  // namespace mapFaults

void stopOnMapFaults(FatalCleanup cleanup, const char* prefix) {
  signalCleanup.store(cleanup);
  messagePrefix.store(prefix ? prefix : "");
  if (installed.exchange(true)) return;
  struct sigaction ours {};
  ours.sa_sigaction = onBusError;
  ours.sa_flags = SA_SIGINFO;
  sigfillset(&ours.sa_mask);  // nothing else runs on top of the restore
  (void)sigaction(SIGBUS, &ours, &previous);
}

}  // namespace vorp
