#pragma once
// A mesh's growable array in 16 bytes: a pointer, a count, and a capacity
// whose top bit says whether the storage is an arena's. A level keeps six
// of these a shape, one shape a room; a std::pmr vector takes twice that.
//
// Storage follows ChunkMemory() as a std::pmr vector's follows the memory
// it was made with: an array made while a file is read takes the file's
// arena and must not outlive the file; a copy takes the heap, and so may.
// An arena array that outgrows its storage moves to the heap, which
// outlives any arena: the arena current then may not be the array's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>

#include "chunkfile/chunk.h"
#include "win95/arena.h"

template <class T>
class MeshArray {
 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  // Counts and capacities are 31-bit; more is refused as memory that cannot be had.
  static constexpr size_t MaxSize = (size_t(1) << 31) - 1;

  MeshArray() : capacity_(0), in_arena_(ArenaNow()) {}
  MeshArray(std::initializer_list<T> items) : MeshArray() { assign(items.begin(), items.end()); }
  MeshArray(const MeshArray& other) : capacity_(0), in_arena_(false) { assign(other.begin(), other.end()); }
  MeshArray(MeshArray&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_), in_arena_(other.in_arena_) {
    other.Forget();
  }
  ~MeshArray() { Release(); }

  MeshArray& operator=(const MeshArray& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  // Takes other's storage, unless that is an arena's and this array keeps
  // to the heap: then the items are moved into heap storage of its own.
  MeshArray& operator=(MeshArray&& other) {
    if (this == &other) return *this;
    if (other.data_ && other.in_arena_ && !in_arena_) {
      assign(std::make_move_iterator(other.begin()), std::make_move_iterator(other.end()));
      other.clear();
      return *this;
    }
    Release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (data_) in_arena_ = other.in_arena_;
    other.Forget();
    return *this;
  }
  MeshArray& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.end());
    return *this;
  }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  // Keeps the storage.
  void clear() {
    std::destroy(data_, data_ + size_);
    size_ = 0;
  }
  void reserve(size_t n) {
    if (n > capacity_) MoveTo(n);
  }
  void resize(size_t n) {
    if (n > size_) {
      if (n > capacity_) MoveTo(Grown(n));
      std::uninitialized_value_construct(data_ + size_, data_ + n);
    } else {
      std::destroy(data_ + n, data_ + size_);
    }
    size_ = uint32_t(n);
  }
  // Grows to n items, leaving the new ones unmade: only for plain records
  // that the caller fills at once (a text's bytes, records copied whole
  // from a payload).
  void resize_for_overwrite(size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (n > capacity_) MoveTo(Grown(n));
    size_ = uint32_t(n);
  }
  void resize(size_t n, const T& value) {
    if (n > size_) {
      T copy(value);  // value may be one of the items, which a move would leave behind
      if (n > capacity_) MoveTo(Grown(n));
      std::uninitialized_fill(data_ + size_, data_ + n, copy);
    } else {
      std::destroy(data_ + n, data_ + size_);
    }
    size_ = uint32_t(n);
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ < capacity_) {
      ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
    } else {
      // The new item is made first: args may name an item of the old storage.
      bool arena = false;
      size_t n = Grown(size_t(size_) + 1);
      T* fresh = Allocate(n, arena);
      try {
        ::new (static_cast<void*>(fresh + size_)) T(std::forward<Args>(args)...);
      } catch (...) {
        Deallocate(fresh, n, arena);
        throw;
      }
      std::uninitialized_move(data_, data_ + size_, fresh);
      Adopt(fresh, n, arena);
    }
    return data_[size_++];
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  void pop_back() { std::destroy_at(data_ + --size_); }

  template <class It>
  void assign(It first, It last) {
    size_t n = size_t(std::distance(first, last));
    if (n <= capacity_) {
      size_t common = n < size_ ? n : size_;
      It rest = std::next(first, std::ptrdiff_t(common));
      std::copy(first, rest, data_);
      if (n > size_)
        std::uninitialized_copy(rest, last, data_ + size_);
      else
        std::destroy(data_ + n, data_ + size_);
      size_ = uint32_t(n);
      return;
    }
    bool arena = false;
    T* fresh = Allocate(n, arena);
    try {
      std::uninitialized_copy(first, last, fresh);
    } catch (...) {
      Deallocate(fresh, n, arena);
      throw;
    }
    Adopt(fresh, n, arena);
    size_ = uint32_t(n);
  }
  void assign(size_t n, const T& value) {
    T copy(value);
    clear();
    resize(n, copy);
  }
  void assign(std::initializer_list<T> items) { assign(items.begin(), items.end()); }

  // Inserts [first, last) before pos.
  template <class It>
  T* insert(const T* pos, It first, It last) {
    size_t at = size_t(pos - data_);
    MeshArray items;  // the range may lie in this array's storage
    items.in_arena_ = false;
    items.assign(first, last);
    size_t old = size_;
    if (old + items.size() > capacity_) MoveTo(Grown(old + items.size()));
    std::uninitialized_move(items.begin(), items.end(), data_ + old);
    size_ = uint32_t(old + items.size());
    std::rotate(data_ + at, data_ + old, data_ + size_);
    return data_ + at;
  }
  T* erase(const T* first, const T* last) {
    T* from = data_ + (first - data_);
    T* to = data_ + (last - data_);
    T* kept = std::move(to, end(), from);
    std::destroy(kept, end());
    size_ = uint32_t(kept - data_);
    return from;
  }
  T* erase(const T* pos) { return erase(pos, pos + 1); }

  friend bool operator==(const MeshArray& a, const MeshArray& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  static bool ArenaNow() { return ChunkArenaNow() != nullptr; }

  // Capacity for at least n items, doubling as a vector does.
  size_t Grown(size_t n) const {
    size_t doubled = size_t(capacity_) * 2;
    if (doubled > MaxSize) doubled = MaxSize;
    return n > doubled ? n : doubled;
  }
  // Storage for n items: the current arena's only for an arena array that
  // has none yet, else the heap's. Throws std::bad_alloc.
  T* Allocate(size_t n, bool& arena) const {
    if (n > MaxSize) throw std::bad_alloc();
    MemoryArena* from = in_arena_ && !data_ ? ChunkArenaNow() : nullptr;
    arena = from != nullptr;
    if (!from) return static_cast<T*>(std::pmr::new_delete_resource()->allocate(n * sizeof(T), alignof(T)));
    void* p = from->Allocate(n * sizeof(T), alignof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  static void Deallocate(T* p, size_t n, bool arena) {
    if (!p) return;
    if (arena)
      MemoryArena::GiveBack(p, n * sizeof(T));
    else
      std::pmr::new_delete_resource()->deallocate(p, n * sizeof(T), alignof(T));
  }
  void MoveTo(size_t n) {
    bool arena = false;
    T* fresh = Allocate(n, arena);
    std::uninitialized_move(data_, data_ + size_, fresh);
    Adopt(fresh, n, arena);
  }
  // Destroys the items (moved out already, or being replaced), frees the
  // old storage and takes fresh storage of n items.
  void Adopt(T* fresh, size_t n, bool arena) {
    std::destroy(data_, data_ + size_);
    Deallocate(data_, capacity_, in_arena_);
    data_ = fresh;
    capacity_ = uint32_t(n);
    in_arena_ = arena;
  }
  void Release() {
    std::destroy(data_, data_ + size_);
    Deallocate(data_, capacity_, in_arena_);
    Forget();
  }
  void Forget() {
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ : 31;
  uint32_t in_arena_ : 1;
};
