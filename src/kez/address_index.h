#pragma once
// An array of pointers indexed by address: a table of the items' indices,
// probed on from each address's hash, filled anew whenever the array
// changes. Finding an item then takes a probe or two rather than a walk.
#include <algorithm>
#include <cstdint>

template <int Slots>
class AddressIndex {
  static_assert(Slots > 0 && Slots <= 32768 && (Slots & (Slots - 1)) == 0);

 public:
  // Indexes items[0 .. count) (null ones left out); count at most half the slots.
  template <class T>
  void Fill(T* const* items, int count) {
    std::fill(slots_, slots_ + Slots, int16_t(-1));
    for (int k = 0; k < count; ++k) {
      if (!items[k]) continue;
      int s = SlotOf(items[k]);
      while (slots_[s] >= 0) s = (s + 1) & (Slots - 1);
      slots_[s] = int16_t(k);
    }
  }
  // The item's index in the items the table was filled from, or -1.
  template <class T>
  int Find(const T* item, T* const* items) const {
    for (int s = SlotOf(item); slots_[s] >= 0; s = (s + 1) & (Slots - 1))
      if (items[slots_[s]] == item) return slots_[s];
    return -1;
  }

 private:
  static int SlotOf(const void* p) {
    return int((uint64_t(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15u) >> 40) & (Slots - 1);
  }

  int16_t slots_[Slots];
};
