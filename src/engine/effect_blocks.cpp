#include "engine/effect_blocks.h"

bool EffectBlock_Begin(int type, int headerBytes, int recordBytes, int count, SaveWriter* writer) {
  if (count <= 0) return false;
  const int64_t size = headerBytes + (int64_t)recordBytes * count;
  if (size > INT32_MAX) return false;
  uint8_t* bytes = SaveBlock_Reserve((int)size);
  if (!bytes) return false;
  *writer = SaveWriter(bytes, (size_t)size);
  writer->Header(type, (int32_t)size);
  writer->I32(count);
  return true;
}

int32_t EffectBlock_Count(const uint8_t* block, int headerBytes, int recordBytes) {
  if (!block) return -1;
  // The size word is read first: a block too short to hold its count has
  // none to read.
  SaveReader frame(block, 8);
  frame.I32();
  const int32_t size = frame.I32();
  if (size < 12 || size < headerBytes) return -1;
  SaveReader header(block + 8, 4);
  const int32_t count = header.I32();
  if (count < 0 || (int64_t)size != headerBytes + (int64_t)recordBytes * count) return -1;
  return count;
}
