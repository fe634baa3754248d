#pragma once
// A fixed pool of records with a free stack (last in, first out). Each
// record's free mark is kept beside the records, never inside them, so a
// record's own bytes stay exactly its fields; a record that is not the
// pool's, or is already free, is never pushed (so two owners can never be
// handed one record).
#include <functional>

template <class T, int N>
class BlockPool {
 public:
  // Every record free; the first take hands out the first record.
  void Fill() {
    for (int i = 0; i < N; ++i) {
      stack_[i] = &records_[N - 1 - i];
      free_[i] = true;
    }
    numFree_ = N;
  }

  // A zeroed record, or null when none is free.
  T* Take() {
    if (numFree_ <= 0) return nullptr;
    T* record = stack_[--numFree_];
    free_[record - records_] = false;
    *record = T{};
    return record;
  }

  // Pushes a taken record back; false (and nothing changes) for a record
  // that is not the pool's or is free already.
  bool Return(T* record) {
    int i = IndexOf(record);
    if (i < 0 || free_[i]) return false;
    free_[i] = true;
    stack_[numFree_++] = record;
    return true;
  }

  // The record's index in the pool, or -1.
  int IndexOf(const T* record) const {
    std::less<const T*> before;  // a total order even for pointers into other objects
    if (!record || before(record, records_) || !before(record, records_ + N)) return -1;
    int i = int(record - records_);
    return &records_[i] == record ? i : -1;
  }

  bool Owns(const T* record) const { return IndexOf(record) >= 0; }
  int NumFree() const { return numFree_; }

 private:
  T records_[N] = {};
  T* stack_[N] = {};
  bool free_[N] = {};
  int numFree_ = 0;
};

// Removes an entry from an active list kept in allocation order, the last
// entry taking its place; false when the entry is not in the list.
template <class T>
bool ActiveList_Remove(T** list, int& count, const T* entry) {
  int at = 0;
  while (at < count && list[at] != entry) ++at;
  if (!entry || at == count) return false;
  list[at] = list[--count];
  list[count] = nullptr;
  return true;
}
