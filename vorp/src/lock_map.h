// Thin functions over the handle's Sys for the file lock, the map and its advice.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "vorp/errors.h"

namespace vorp {

class Sys;

// Takes the whole-file lock (exclusive, or shared for a read-only handle), retrying every
// 50 ms while another process holds it; ErrTimeout once timeout (> 0) has passed, or as
// soon as keepWaiting (when set), asked after each attempt that found the lock held,
// returns false.
Error flock(Sys& sys, int fd, bool exclusive, std::chrono::nanoseconds timeout,
            const std::function<bool()>& keepWaiting = {});
Error funlock(Sys& sys, int fd);
// Maps sz bytes of the file read-only and shared (with extra flags), advises random access.
// The map comes back also when only the advice failed, so that the caller unmaps it.
[[nodiscard]] std::pair<const uint8_t*, Error> mapRange(Sys& sys, int fd, int flags, int64_t sz);
// Unmaps one range.
Error munmapRange(Sys& sys, const uint8_t* addr, size_t len);
Error madvise(Sys& sys, const uint8_t* addr, size_t len, int advice);

}  // namespace vorp
