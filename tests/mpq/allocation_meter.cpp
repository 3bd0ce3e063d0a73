/*
 * Replaces the global operator new and delete with versions that count the bytes of every live
 * block. They track the highest count reached and refuse any single request above a set limit. The
 * counters are process-wide atomics, so every AllocationPeak and AllocationLimit shares them. A
 * new AllocationPeak resets the peak to the current live count and later reports how far it rose.
 * An AllocationLimit swaps in its cap and puts back the previous one when it is destroyed.
 */
#include "allocation_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace gf::test {
namespace {

// This counts malloc_usable_size rather than the requested size, so that release subtracts exactly
// what allocate added.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
// The maximum value means no limit until an AllocationLimit is set.
std::atomic<std::size_t> limit_bytes{std::numeric_limits<std::size_t>::max()};

void* allocate(std::size_t size, bool may_throw) {
  // A request above the limit is treated like a failed malloc. A zero-byte request gets one byte,
  // so operator new still returns a distinct, non-null pointer.
  void* p = size <= limit_bytes.load(std::memory_order_relaxed) ? std::malloc(size == 0 ? 1 : size) : nullptr;
  if (p == nullptr) {
    // The plain forms throw. The nothrow forms return null.
    if (may_throw) throw std::bad_alloc();
    return nullptr;
  }
  // fetch_add returns the value from before the addition, so the block's size is added again to
  // get the new total. For example, 100 live bytes plus a 24-byte block gives 124.
  const std::size_t now = live_bytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
  // On failure, compare_exchange_weak reloads peak. The loop ends once the stored peak is at least
  // now, even if another thread raised it in between.
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  // The usable size must be read before free, which makes the block unusable.
  live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

// Storing start as the peak drops any earlier high point. A second AllocationPeak therefore also
// resets the one that is already running.
AllocationPeak::AllocationPeak() : start_(live_bytes.load()) { peak_bytes.store(start_); }

std::size_t AllocationPeak::bytes_above_start() const {
  const std::size_t peak = peak_bytes.load();
  // This gives 0 rather than wrapping if the shared peak was reset below this start.
  return peak > start_ ? peak - start_ : 0;
}

// exchange returns the old cap, so nested limits restore in reverse order as they are destroyed.
AllocationLimit::AllocationLimit(std::size_t bytes) : previous_(limit_bytes.exchange(bytes)) {}
AllocationLimit::~AllocationLimit() { limit_bytes.store(previous_); }

}  // namespace gf::test

// Every plain form of the global operators, so that nothing allocated here is freed elsewhere.
void* operator new(std::size_t size) { return gf::test::allocate(size, true); }
void* operator new[](std::size_t size) { return gf::test::allocate(size, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return gf::test::allocate(size, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return gf::test::allocate(size, false); }
void operator delete(void* p) noexcept { gf::test::release(p); }
void operator delete[](void* p) noexcept { gf::test::release(p); }
// The sized forms ignore the size and free by the usable size, just as the unsized forms do.
void operator delete(void* p, std::size_t) noexcept { gf::test::release(p); }
void operator delete[](void* p, std::size_t) noexcept { gf::test::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { gf::test::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { gf::test::release(p); }
