// Heap use of a benchmark program, counted by replacing operator new/delete in it (link
// heap_count.cpp into the program). Sizes are the allocator's usable sizes.
#pragma once

#include <cstddef>

namespace bench {

// Bytes on the heap now.
size_t heapInUse();
// Highest heapInUse() since the last resetHeapPeak().
size_t heapPeak();
void resetHeapPeak();

}  // namespace bench
