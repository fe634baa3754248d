#pragma once
// Shape chunks (ULVSHAPE and its geometry).
#include <cstdint>

#include "chunkfile/lockable.h"

// ISSUE-12 BRIDGE: the vector records until the shape geometry chunks land
// here with their own definitions (take theirs on merge).
struct ChunkVector {
  int32_t x = 0, y = 0, z = 0;
};
struct ChunkVectorFloat {
  float x = 0, y = 0, z = 0;
};

class Shape_Chunk : public Lockable_Chunk_With_Children {
 public:
  explicit Shape_Chunk(Chunk_With_Children* parent);

  int SameObjectInFile(FILE*& file) override;
  const char* GetHeaderId() override;
  const char* SetLockOwner(const char* owner) override;

  // The file id of the SHPHEAD1 header; false without a header.
  bool GetFileId(int& fileId) const;
};
