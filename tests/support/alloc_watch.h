#pragma once
// Allocation checks for the readers of outside bytes: how much a read
// allocates (through the sanitizer runtime's allocation hooks, so malloc,
// calloc and new are all seen), and allocations made to fail on purpose
// (through this library's own operator new; link kez_test_alloc).
#include <cstddef>

namespace kez_test {

// Counts the allocations made while it lives. Only one may live at a time.
class AllocationWatch {
 public:
  // Whether allocations can be watched (a build with the sanitizers).
  static bool Available();
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // The largest single allocation seen.
  size_t Largest() const;
  // The most bytes held at one time beyond those held when the watch began.
  size_t Peak() const;
};

// From now on the n-th allocation through operator new (0 = the next one)
// fails: the throwing forms throw std::bad_alloc, the nothrow forms answer
// null. Later allocations succeed again.
void FailNthAllocation(long n);
// Whether the allocation chosen by FailNthAllocation was reached (and
// failed); also ends the arrangement.
bool StopFailingAllocations();

// Runs step with the 0th, 1st, 2nd ... allocation failing in turn, until a
// run reaches no failing allocation; answers the number of runs in which
// an allocation failed. step must not throw.
template <class Step>
long RunWithEachAllocationFailing(Step step) {
  long n = 0;
  for (;; ++n) {
    FailNthAllocation(n);
    step();
    if (!StopFailingAllocations()) return n;
  }
}

}  // namespace kez_test
