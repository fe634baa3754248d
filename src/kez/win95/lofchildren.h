#pragma once
// Small helpers of the level loaders: typed children of a chunk container
// and counted arrays from the level pool.
#include <cstdint>
#include <cstring>

#include "chunkfile/chunk.h"
#include "win95/levelpool.h"

// The first child of that identifier when it is of class T (a malformed
// chunk kept raw is not), or null.
template <class T>
T* LofChildOf(const Chunk_With_Children* parent, const char* id) {
  return parent ? dynamic_cast<T*>(parent->FindChild(id)) : nullptr;
}

// Appends the children of that identifier that are of class T, in order.
template <class T>
void LofChildrenOf(const Chunk_With_Children* parent, const char* id, List<T*>& out) {
  for (Chunk* c = parent ? parent->children : nullptr; c; c = c->next)
    if (c->HasId(id))
      if (T* t = dynamic_cast<T*>(c)) out.AddTail(t);
}

// count zeroed records of T from the level pool; null for a count of 0 or
// less, one the pool could never hold, or a refusal.
template <class T>
T* LevelPoolArray(int64_t count) {
  if (count <= 0 || uint64_t(count) > LevelPoolBlockSize / sizeof(T)) return nullptr;
  return static_cast<T*>(LevelPool_Alloc(size_t(count) * sizeof(T)));
}

// A copy of the text in the level pool; null for null or a refusal.
inline char* LevelPoolText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(LevelPool_Alloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}
