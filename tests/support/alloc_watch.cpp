/*
 * Measures what a piece of code allocates and makes chosen allocations fail, by two separate
 * mechanisms. The sanitizer's hooks feed global counters while a watch is alive, which is why two
 * watches cannot overlap. The replaced operators new go through Allocate, which counts down to the
 * chosen failure and otherwise calls malloc. An allocation failed this way never reaches malloc,
 * so the counters do not see it.
 */
#include "alloc_watch.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// The sanitizer runtime's allocation hooks; absent (null) without it.
extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                                    void (*free_hook)(const volatile void*));
__attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace kez_test {
namespace {

std::atomic<bool> Watching{false};
// Signed, because freeing a block from before the watch takes it below zero: free 100 bytes,
// allocate 60, and it stands at -40 with the peak still 0.
std::atomic<int64_t> Live{0};
std::atomic<int64_t> PeakLive{0};
std::atomic<size_t> LargestSeen{0};

void OnMalloc(const volatile void*, size_t size) {
  if (!Watching.load(std::memory_order_relaxed)) return;
  size_t largest = LargestSeen.load(std::memory_order_relaxed);
  // A failed exchange reloads largest, so the loop ends once another thread has stored a bigger
  // size.
  while (size > largest && !LargestSeen.compare_exchange_weak(largest, size)) {
  }
  int64_t now = Live.fetch_add(int64_t(size)) + int64_t(size);
  int64_t peak = PeakLive.load(std::memory_order_relaxed);
  while (now > peak && !PeakLive.compare_exchange_weak(peak, now)) {
  }
}

void OnFree(const volatile void* p) {
  if (!Watching.load(std::memory_order_relaxed) || !p) return;
  Live.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)));
}

bool HooksInstalled() {
  // Installed once, since a second pair of hooks would count everything twice. The null tests must
  // come before the call.
  static bool installed = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
                          __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}

// The allocation to fail: -1 none; otherwise counted down by each operator new.
std::atomic<long> FailCountdown{-1};
std::atomic<bool> FailureReached{false};

bool ThisAllocationFails() {
  long n = FailCountdown.load(std::memory_order_relaxed);
  if (n < 0) return false;
  // Decided on the value fetched here, so of several racing threads only one gets 0. Starting from
  // 2, two allocations succeed and the third fails, leaving -1, which means off.
  n = FailCountdown.fetch_sub(1);
  if (n != 0) return false;
  FailureReached = true;
  return true;
}

void* Allocate(size_t size) {
  if (ThisAllocationFails()) return nullptr;
  // malloc(0) may answer null, which would look like a failure.
  return std::malloc(size ? size : 1);
}

}  // namespace

bool AllocationWatch::Available() { return HooksInstalled(); }

AllocationWatch::AllocationWatch() {
  HooksInstalled();
  Live = 0;
  PeakLive = 0;
  LargestSeen = 0;
  // Switched on last, so that counting starts from zeroed counters.
  Watching = true;
}

AllocationWatch::~AllocationWatch() { Watching = false; }

size_t AllocationWatch::Largest() const { return LargestSeen; }

size_t AllocationWatch::Peak() const { return size_t(PeakLive.load()); }

void FailNthAllocation(long n) {
  FailureReached = false;
  FailCountdown = n;
}

bool StopFailingAllocations() {
  FailCountdown = -1;
  return FailureReached.exchange(false);
}

}  // namespace kez_test

// The program's operator new, so that chosen allocations can fail.
void* operator new(size_t size) {
  if (void* p = kez_test::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = kez_test::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return kez_test::Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return kez_test::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
