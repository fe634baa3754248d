#include "chunkfile/shapechunks.h"

Shape_Chunk::Shape_Chunk(Chunk_With_Children* parent) : Lockable_Chunk_With_Children(parent, "ULVSHAPE") {}

int Shape_Chunk::SameObjectInFile(FILE*& file) {
  // stand-in
  return 0;
}

const char* Shape_Chunk::GetHeaderId() {
  // stand-in
  return nullptr;
}

const char* Shape_Chunk::SetLockOwner(const char* owner) {
  // stand-in
  return nullptr;
}

bool Shape_Chunk::GetFileId(int& fileId) const {
  // stand-in
  return false;
}
