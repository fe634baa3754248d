#include "chunkfile/objchunks.h"

Object_Chunk::Object_Chunk(Chunk_With_Children* parent) : Lockable_Chunk_With_Children(parent, "ULOBJECT") {}

int Object_Chunk::SameObjectInFile(FILE*& file) {
  // stand-in
  return 0;
}

const char* Object_Chunk::GetHeaderId() {
  // stand-in
  return nullptr;
}

const char* Object_Chunk::SetLockOwner(const char* owner) {
  // stand-in
  return nullptr;
}

int Object_Chunk::GetIndex() const {
  // stand-in
  return -1;
}

bool Object_Chunk::GetShapeIndex(int& shapeIndex) const {
  // stand-in
  return false;
}

int Object_Chunk::LinkToShape(Shape_Chunk* shape) {
  // stand-in
  return 0;
}
