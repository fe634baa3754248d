#pragma once
// Creators of leaf chunks that read into their parent's data (a shape's
// mesh, an object's record) rather than into fields of their own.
#include <new>

#include "chunkfile/payload.h"

// T(nullptr) builds an unattached chunk, T::Bind(parent) points it at the
// parent's data (or storage of its own), T::ReadPayload reads into the
// chunk only, and T::Commit hands what was read to the parent's data. A
// payload that does not read exactly leaves the parent untouched and is
// kept as a raw chunk, as is one whose fields cannot be allocated.
template <class T>
Chunk* CreateBoundFromPayload(Chunk_With_Children* parent, const char* raw) {
  T* chunk = new (std::nothrow) T(nullptr);
  if (!chunk) return nullptr;
  chunk->Bind(parent);
  PayloadReader r(raw);
  try {
    chunk->ReadPayload(r);
  } catch (const std::bad_alloc&) {
    r.Fail();
  }
  if (!r.ReadExactly()) {
    delete chunk;
    return KeepMalformedChunkRaw(parent, raw);
  }
  chunk->Commit();
  if (parent) parent->AppendChild(chunk);
  return chunk;
}
