#include "kez/savegame.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The save buffer: kept between saves, grown to the multiple of 100000
// bytes above the need.
uint8_t* SaveBuffer = nullptr;
size_t SaveCapacity = 0;
size_t SaveUsed = 0;

// The loaded save and its read cursor.
const uint8_t* LoadBytes = nullptr;
size_t LoadSize = 0;
size_t LoadAt = 0;

int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

uint8_t* SaveBlock_Reserve(int n) {
  if (n < 0) return nullptr;
  size_t need = SaveUsed + static_cast<size_t>(n);
  if (need > SaveCapacity) {
    size_t capacity = need / 100000 * 100000 + 100000;
    auto* grown = static_cast<uint8_t*>(std::realloc(SaveBuffer, capacity));
    if (!grown) return nullptr;
    SaveBuffer = grown;
    SaveCapacity = capacity;
  }
  uint8_t* p = SaveBuffer + SaveUsed;
  std::memset(p, 0, static_cast<size_t>(n));
  SaveUsed = need;
  return p;
}

const uint8_t* SaveBuffer_Data() { return SaveBuffer; }
size_t SaveBuffer_Used() { return SaveUsed; }
void SaveBuffer_Empty() { SaveUsed = 0; }

void SaveLoad_SetBuffer(const uint8_t* bytes, size_t size) {
  LoadBytes = bytes;
  LoadSize = bytes ? size : 0;
  LoadAt = 0;
}

size_t SaveLoad_Remaining() { return LoadSize - LoadAt; }

const uint8_t* SaveBlock_TakeNext(int blockType, int32_t* size) {
  size_t left = LoadSize - LoadAt;
  if (left < SaveBlockHeaderBytes) return nullptr;
  const uint8_t* block = LoadBytes + LoadAt;
  int32_t type = ReadI32(block);
  int32_t bytes = ReadI32(block + 4);
  if (type != blockType || bytes < SaveBlockHeaderBytes || static_cast<size_t>(bytes) > left) return nullptr;
  LoadAt += static_cast<size_t>(bytes);
  if (size) *size = bytes;
  return block;
}

uint8_t* SaveWriter::Take(size_t n) {
  if (!Ok_ || n > Size_ - At_) {
    Ok_ = false;
    return nullptr;
  }
  uint8_t* p = Bytes_ + At_;
  At_ += n;
  return p;
}

void SaveWriter::U8(uint8_t v) {
  if (uint8_t* p = Take(1)) p[0] = v;
}
void SaveWriter::U16(uint16_t v) {
  if (uint8_t* p = Take(2)) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
}
void SaveWriter::I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
void SaveWriter::U32(uint32_t v) {
  if (uint8_t* p = Take(4))
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void SaveWriter::I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
void SaveWriter::Raw(const void* src, size_t n) {
  if (uint8_t* p = Take(n)) std::memcpy(p, src, n);
}
void SaveWriter::Zero(size_t n) {
  if (uint8_t* p = Take(n)) std::memset(p, 0, n);
}

const uint8_t* SaveReader::Take(size_t n) {
  if (!Ok_ || n > Size_ - At_) {
    Ok_ = false;
    return nullptr;
  }
  const uint8_t* p = Bytes_ + At_;
  At_ += n;
  return p;
}

uint8_t SaveReader::U8() {
  const uint8_t* p = Take(1);
  return p ? p[0] : 0;
}
uint16_t SaveReader::U16() {
  const uint8_t* p = Take(2);
  return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}
int16_t SaveReader::I16() { return static_cast<int16_t>(U16()); }
uint32_t SaveReader::U32() {
  const uint8_t* p = Take(4);
  return p ? static_cast<uint32_t>(ReadI32(p)) : 0;
}
int32_t SaveReader::I32() { return static_cast<int32_t>(U32()); }
void SaveReader::Raw(void* dst, size_t n) {
  if (const uint8_t* p = Take(n))
    std::memcpy(dst, p, n);
  else if (dst)
    std::memset(dst, 0, n);
}
void SaveReader::Skip(size_t n) { Take(n); }
