/*
 * Writes the frame of a save block and checks it again on loading. EffectBlock_Begin reserves the
 * exact size through EffectBlock_Open, and EffectBlock_Records hands out a reader over the records
 * once EffectBlock_Count has matched the stored size against the count.
 */
#include "engine/effect_blocks.h"

bool EffectBlock_Open(int type, int64_t size, SaveWriter* writer) {
  if (size < SaveBlockHeaderBytes || size > INT32_MAX) return false;
  uint8_t* bytes = SaveBlock_Reserve((int)size);
  if (!bytes) return false;
  *writer = SaveWriter(bytes, (size_t)size);
  writer->Header(type, (int32_t)size);
  return true;
}

bool EffectBlock_Begin(int type, int headerBytes, int recordBytes, int count, SaveWriter* writer) {
  if (count <= 0) return false;
  // The product is taken in 64 bits, so an oversized count meets the INT32_MAX test in
  // EffectBlock_Open instead of wrapping to a small size.
  if (!EffectBlock_Open(type, headerBytes + (int64_t)recordBytes * count, writer)) return false;
  writer->I32(count);
  return true;
}

int32_t EffectBlock_Size(const uint8_t* block) { return SaveReader(block + 4, 4).I32(); }

int32_t EffectBlock_Count(const uint8_t* block, int headerBytes, int recordBytes) {
  if (!block) return -1;
  // The count word lies inside the block only when the block is at least a full header.
  const int32_t size = EffectBlock_Size(block);
  if (size < 12 || size < headerBytes) return -1;
  const int32_t count = SaveReader(block + 8, 4).I32();
  if (count < 0 || (int64_t)size != headerBytes + (int64_t)recordBytes * count) return -1;
  return count;
}

SaveReader EffectBlock_Records(const uint8_t* block, int headerBytes, int recordBytes, int32_t* count) {
  *count = EffectBlock_Count(block, headerBytes, recordBytes);
  if (*count < 0) return SaveReader(nullptr, 0);
  return SaveReader(block + headerBytes, (size_t)recordBytes * (size_t)*count);
}
