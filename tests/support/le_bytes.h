#pragma once
// Reading and patching little-endian fields in byte images the tests build.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kez_test {

inline void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
}

inline int32_t I32At(const uint8_t* p) {
  return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24);
}

}  // namespace kez_test
