#pragma once
// Creators of leaf chunks that read into their parent's data (a shape's
// mesh, an object's record) rather than into fields of their own.
#include <new>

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
