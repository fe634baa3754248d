#pragma once
// Shape chunks (ULVSHAPE and its geometry).
#include "chunkfile/lockable.h"

class Shape_Chunk : public Lockable_Chunk_With_Children {
 public:
  explicit Shape_Chunk(Chunk_With_Children* parent);

  int SameObjectInFile(FILE*& file) override;
  const char* GetHeaderId() override;
  const char* SetLockOwner(const char* owner) override;

  // The file id of the SHPHEAD1 header; false without a header.
  bool GetFileId(int& fileId) const;
};
