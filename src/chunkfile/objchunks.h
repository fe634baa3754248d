#pragma once
// Object chunks (ULOBJECT and its children).
#include "chunkfile/lockable.h"

class Shape_Chunk;

class Object_Chunk : public Lockable_Chunk_With_Children {
 public:
  explicit Object_Chunk(Chunk_With_Children* parent);

  int SameObjectInFile(FILE*& file) override;
  const char* GetHeaderId() override;
  const char* SetLockOwner(const char* owner) override;

  // The object's index in its file (-1 when it has none).
  int GetIndex() const;
  // The shape index (shape file id) of the OBJHEAD1 header; false without a header.
  bool GetShapeIndex(int& shapeIndex) const;
  // Links the object to its shape; 1 when linked.
  int LinkToShape(Shape_Chunk* shape);
};
