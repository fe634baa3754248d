#pragma once
// Creators of leaf chunks that read into their parent's data (a shape's
// mesh, an object's record) rather than into fields of their own.
#include <new>
#include <utility>

#include "chunkfile/payload.h"

// T(nullptr) builds an unattached chunk, T::Bind(parent) points it at the
// parent's data (or storage of its own), read(chunk, cursor) reads into the
// chunk only, and commit(chunk) hands what was read to the parent's data.
// A payload that does not read exactly leaves the parent untouched and is
// kept as a raw chunk, as is one whose fields cannot be allocated.
template <class T, class Read, class Commit>
Chunk* CreateBoundReading(Chunk_With_Children* parent, const char* raw, Read read, Commit commit) {
  return CreateReadChunk<T>(
      parent, raw,
      [parent, &read](T& chunk, PayloadReader& r) {
        chunk.Bind(parent);
        read(chunk, r);
      },
      commit);
}

// The creator of a bound leaf class T: T::ReadPayload reads, T::Commit hands over.
template <class T>
Chunk* CreateBoundFromPayload(Chunk_With_Children* parent, const char* raw) {
  return CreateBoundReading<T>(
      parent, raw, [](T& chunk, PayloadReader& r) { chunk.ReadPayload(r); },
      [](T& chunk) { chunk.Commit(); });
}

// The creator of a bound leaf class T that reads into a value of its own
// (T::Stage() makes it) and hands it over with T::Commit(value) only when
// the payload read exactly: the chunk then keeps nothing of what it read
// but what the parent's data has no room for.
template <class T>
Chunk* CreateStagedFromPayload(Chunk_With_Children* parent, const char* raw) {
  auto read = [parent](T& chunk, PayloadReader& r) {
    auto staged = T::Stage();
    chunk.ReadPayload(r, staged);
    if (r.ReadExactly()) chunk.Commit(std::move(staged), parent);
  };
  return CreateBoundReading<T>(parent, raw, read, [](T&) {});
}
