// Global operator new and delete for the engine executables. The Windows
// heap (Wine's too) hands a block of more than about half a megabyte straight
// to the system and returns it when freed, so every new image plane or tensor
// of that size faults its pages in again: a third of a matting run went there.
// Smaller blocks go back to the heap's free lists, which return their pages
// too: a network run frees and asks again for dozens of tensors of 32 KB to
// a few hundred KB, and each was faulted in anew. So every freed block from
// kKept up is kept here for the next request of about its size, up to
// kKeptBytes and kSlots blocks in all (the oldest go first; those under
// kFaultInBytes when a new block of kPlaneBytes or more comes). A new block from
// the system has its pages faulted in by the image code's worker threads at
// once: the first touch of a page is what costs (on virtual machines most of
// all), and the system serves the threads' faults side by side.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "imaging/parallel.h"

namespace {

constexpr size_t kHeader = 16;  // the block's size, before what the caller gets
constexpr size_t kKept = 32 * 1024;
// Kept sizes are rounded up to a sixteenth to an eighth of themselves, so
// that tensors of nearly the same size share blocks.
constexpr size_t kKeptBytes = size_t(32) << 20;
constexpr int kSlots = 128;
constexpr size_t kPage = 4096;
constexpr size_t kFaultInBytes = 1 << 20;  // new blocks from this size are faulted in together
constexpr size_t kPlaneBytes = 2 << 20;    // image planes; the networks' tensors are smaller

struct Kept {
  void* block;
  size_t size;
};
Kept g_kept[kSlots];
int g_count = 0;
size_t g_bytes = 0;
std::atomic_flag g_busy = ATOMIC_FLAG_INIT;

struct Hold {
  Hold() {
    while (g_busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Hold() { g_busy.clear(std::memory_order_release); }
};

// The smallest kept block of at least size bytes and at most twice that.
void* Reuse(size_t size) {
  Hold hold;
  int best = -1;
  for (int i = 0; i < g_count; ++i)
    if (g_kept[i].size >= size && g_kept[i].size <= 2 * size &&
        (best < 0 || g_kept[i].size < g_kept[best].size))
      best = i;
  if (best < 0)
    return nullptr;
  void* block = g_kept[best].block;
  g_bytes -= g_kept[best].size;
  std::copy(g_kept + best + 1, g_kept + g_count, g_kept + best);
  --g_count;
  return block;
}

// Keeps the block, freeing the oldest kept ones to make room.
void Keep(void* block, size_t size) {
  if (size > kKeptBytes) {
    free(block);
    return;
  }
  Hold hold;
  int oldest = 0;
  while (g_count - oldest == kSlots || g_bytes + size > kKeptBytes) {
    g_bytes -= g_kept[oldest].size;
    free(g_kept[oldest++].block);
  }
  std::copy(g_kept + oldest, g_kept + g_count, g_kept);
  g_count -= oldest;
  g_kept[g_count++] = {block, size};
  g_bytes += size;
}

// Frees the kept blocks under size bytes: a new image plane from the system
// means work of another kind has begun (after a network run), which will not
// ask for the smaller blocks of the work before.
void FreeSmaller(size_t size) {
  Hold hold;
  int kept = 0;
  for (int i = 0; i < g_count; ++i) {
    if (g_kept[i].size < size) {
      g_bytes -= g_kept[i].size;
      free(g_kept[i].block);
    } else {
      g_kept[kept++] = g_kept[i];
    }
  }
  g_count = kept;
}

// Writes a byte into every page of a new block (its contents are undefined).
void FaultIn(void* block, size_t size) {
  volatile char* bytes = static_cast<char*>(block);
  imaging::ParallelFor(int(size / kPage), 64, [bytes](int begin, int end) {
    for (int page = begin; page < end; ++page)
      bytes[size_t(page) * kPage] = 0;
  });
}

size_t Rounded(size_t size) {
  size_t grain = kPage;
  while (grain * 16 <= size)
    grain *= 2;
  return (size + grain - 1) / grain * grain;
}

void* Allocate(size_t n) {
  size_t size = n + kHeader;
  if (size < n || size > SIZE_MAX / 2)
    throw std::bad_alloc();
  void* block = nullptr;
  if (size >= kKept) {
    size = Rounded(size);
    block = Reuse(size);
  }
  if (!block) {
    if (size >= kPlaneBytes)
      FreeSmaller(kFaultInBytes);
    block = malloc(size);
    if (block && size >= kFaultInBytes)
      FaultIn(block, size);
  }
  if (!block)
    throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  return static_cast<char*>(block) + kHeader;
}

void Release(void* p) noexcept {
  if (!p)
    return;
  void* block = static_cast<char*>(p) - kHeader;
  const size_t size = *static_cast<size_t*>(block);
  if (size < kKept)
    free(block);
  else
    Keep(block, size);
}

}  // namespace

void* operator new(size_t n) {
  return Allocate(n);
}
void* operator new[](size_t n) {
  return Allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, size_t) noexcept {
  Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
