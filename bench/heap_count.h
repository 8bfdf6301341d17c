// Memory use of a benchmark program: its heap, counted by replacing operator new/delete in
// it (link heap_count.cpp into the program; sizes are the allocator's usable sizes), and its
// anonymous resident memory as the system counts it.
#pragma once

#include <cstddef>

namespace bench {

// Bytes on the heap now.
size_t heapInUse();
// Highest heapInUse() since the last resetHeapPeak().
size_t heapPeak();
void resetHeapPeak();
// Anonymous resident memory of this process (RssAnon), in MiB; -1 where it cannot be read.
double anonMiB();

}  // namespace bench
