/*
 * Supplies the slow path of the arena: when the current piece cannot hold a request, a new one is
 * taken from the heap and linked into a list headed by last. The destructor walks that list to
 * free everything.
 */
#include "win95/arena.h"

#include <cstdint>
#include <new>

#include "win95/asan_poison.h"

// Raises the first size to at least 256 and the maximum to at least the first: (100, 50) gives 256
// and 256.
MemoryArena::MemoryArena(size_t firstPiece, size_t maxPiece)
    : next_piece(firstPiece < 256 ? 256 : firstPiece), max_piece(maxPiece < next_piece ? next_piece : maxPiece) {}

MemoryArena::~MemoryArena() {
  while (last) {
    Piece* p = last;
    last = p->previous;
    ::operator delete(static_cast<void*>(p), std::nothrow);
  }
}

static char* AlignUp(char* p, size_t align) {
  return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + (align - 1)) & ~uintptr_t(align - 1));
}

void* MemoryArena::AllocateInNewPiece(size_t n, size_t align) noexcept {
  const size_t header = sizeof(Piece);
  // Room for the request at any alignment after the piece's header.
  if (n > SIZE_MAX / 2 - header - align) return nullptr;
  size_t need = header + align + n;
  // With the default 4 MiB maximum, requests above 1 MiB get their own piece.
  bool own = n > max_piece / 4;
  size_t size = own ? need : next_piece;
  if (size < need) size = need;
  void* raw = ::operator new(size, std::nothrow);
  if (!raw) return nullptr;
  Piece* piece = static_cast<Piece*>(raw);
  piece->size = size;
  reserved += size;
  char* start = static_cast<char*>(raw) + header;
  char* stop = static_cast<char*>(raw) + size;
  char* p = AlignUp(start, align);
  if (own && last) {
    // Keep carving from the current piece: link the big one behind it.
    piece->previous = last->previous;
    last->previous = piece;
    return p;
  }
  piece->previous = last;
  last = piece;
  at = p + n;
  end = stop;
  // Piece size never shrinks: from 64 KiB it starts growing once more than 2 MiB is reserved.
  if (reserved / 32 > next_piece) next_piece = reserved / 32 > max_piece ? max_piece : reserved / 32;
  return p;
}

void* MemoryArena::do_allocate(size_t n, size_t align) {
  void* p = Allocate(n, align);
  if (!p) throw std::bad_alloc();
  return p;
}

bool MemoryArena::Holds(const void* p) const {
  auto at = reinterpret_cast<uintptr_t>(p);
  for (const Piece* piece = last; piece; piece = piece->previous) {
    auto start = reinterpret_cast<uintptr_t>(piece);
    if (at >= start && at - start < piece->size) return true;
  }
  return false;
}

// Only marks the bytes; Reserved and the bump pointer do not change.
void MemoryArena::GiveBack(void* p, size_t n) { KEZ_POISON(p, n); }

void MemoryArena::do_deallocate(void* p, size_t n, size_t) { GiveBack(p, n); }
