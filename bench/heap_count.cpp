/*
 * Routes the replaced operator new and delete through malloc and free, keeping a running total and
 * a high-water mark in two atomics.
 */
#include "bench/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace {

std::atomic<size_t> heapNow{0}, heapTop{0};

void* counted(size_t n) {
  // malloc(0) may return null, which would look like a failure below.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  size_t now = heapNow.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  // A failed exchange reloads top, so the loop ends once now is stored or another thread's peak is
  // at least as high.
  for (size_t top = heapTop.load(); now > top && !heapTop.compare_exchange_weak(top, now);) {
  }
  return p;
}

void uncounted(void* p) {
  if (!p) return;
  // Must precede the free; subtracts the same usable size that counted() added.
  heapNow.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

namespace bench {

size_t heapInUse() { return heapNow.load(); }
size_t heapPeak() { return heapTop.load(); }
void resetHeapPeak() { heapTop = heapNow.load(); }

double anonMiB() {
  std::ifstream in("/proc/self/status");
  // The number follows the 8-character label in kB, so 2048 gives 2.0.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("RssAnon:", 0) == 0) return std::strtod(line.c_str() + 8, nullptr) / 1024.0;
  return -1;
}

}  // namespace bench
