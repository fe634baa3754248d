#pragma once
// A bump allocator for many small blocks that all die together: blocks are
// carved from large pieces taken from the heap and are never freed one by
// one; the arena frees every piece at once when it goes.
#include <cstddef>
#include <cstdint>
#include <memory_resource>

// Also a memory resource, so containers can take their storage from it: a
// block given back stays taken until the arena goes.
class MemoryArena : public std::pmr::memory_resource {
 public:
  // Pieces start at firstPiece bytes and grow with what the arena holds
  // (a thirty-second of it, so the unused end of the last piece stays small) up
  // to maxPiece; a request larger than a quarter of maxPiece gets a piece
  // of its own.
  explicit MemoryArena(size_t firstPiece = size_t(64) << 10, size_t maxPiece = size_t(4) << 20);
  ~MemoryArena() override;
  MemoryArena(const MemoryArena&) = delete;
  MemoryArena& operator=(const MemoryArena&) = delete;

  // n bytes aligned to align (a power of two, at most 4096), or null when
  // the heap refuses a new piece. Never throws. Inline: a level's load
  // takes a block for every chunk and array it reads.
  void* Allocate(size_t n, size_t align = alignof(std::max_align_t)) noexcept {
    if (n == 0) n = 1;
    if (at) {
      char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(at) + (align - 1)) & ~uintptr_t(align - 1));
      if (p <= end && n <= size_t(end - p)) {
        at = p + n;
        return p;
      }
    }
    return AllocateInNewPiece(n, align);
  }
  // Bytes taken from the heap so far.
  size_t Reserved() const { return reserved; }
  // Whether p lies in one of the arena's pieces (a walk over them).
  bool Holds(const void* p) const;
  // Gives back n bytes at p without a reference to their arena: they stay
  // taken until the arena goes, and a use after it is caught in checked builds.
  static void GiveBack(void* p, size_t n);

 private:
  struct Piece {
    Piece* previous;
    size_t size;
  };
  void* AllocateInNewPiece(size_t n, size_t align) noexcept;
  // Throws std::bad_alloc when the heap refuses a new piece.
  void* do_allocate(size_t n, size_t align) override;
  void do_deallocate(void* p, size_t n, size_t align) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  Piece* last = nullptr;
  char* at = nullptr;
  char* end = nullptr;
  size_t next_piece;
  size_t max_piece;
  size_t reserved = 0;
};
