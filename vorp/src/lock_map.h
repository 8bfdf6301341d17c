// Thin functions over the handle's Sys for the file lock, the map and its advice.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "vorp/errors.h"

namespace vorp {

class DBImpl;
class Sys;

// Takes the whole-file lock (exclusive, or shared for a read-only handle), retrying every
// 50 ms while another process holds it; ErrTimeout once timeout (> 0) has passed.
Error flock(DBImpl& db, bool exclusive, std::chrono::nanoseconds timeout);
Error funlock(DBImpl& db);
// Maps sz bytes of the file read-only and shared, advises random access, records the map.
Error mmap(DBImpl& db, int64_t sz);
// Unmaps the current map and forgets it, whatever the outcome.
Error munmap(DBImpl& db);
// Unmaps one range.
Error munmapRange(Sys& sys, const uint8_t* addr, size_t len);
Error madvise(Sys& sys, const uint8_t* addr, size_t len, int advice);

}  // namespace vorp
