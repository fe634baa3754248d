#pragma once
// A screenshot as the display tests read it: 24-bit RGB, top row first.
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// A 24-bit uncompressed BMP, bottom row first, rows padded to 4 bytes.
inline bool ReadBmp(const std::string& bytes, Picture* p) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t offset = kez_test::LittleEndian(bytes, 10, 4);
  const int width = int(kez_test::LittleEndian(bytes, 18, 4)), height = int(kez_test::LittleEndian(bytes, 22, 4));
  if (kez_test::LittleEndian(bytes, 28, 2) != 24 || width <= 0 || height <= 0 || width > 8192 || height > 8192)
    return false;
  const size_t row = size_t(width) * 3 + (width & 3);
  if (offset + row * height > bytes.size()) return false;
  p->width = width, p->height = height;
  p->rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        p->rgb[(size_t(height - 1 - y) * width + x) * 3 + c] = uint8_t(bytes[offset + row * y + x * 3 + 2 - c]);
  return true;
}

}  // namespace
