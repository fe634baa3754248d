#pragma once
// Shared by the image fuzz targets: loads the bytes as a surface, plain and
// with transparency, and (when a magic is given and the data lacks it) once
// more behind that magic so the mutations reach the loader's header. No
// allocation may exceed what the bytes justify.
#include <cstdint>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "image/texlib.h"

// The densest formats justify the most memory per byte: a PBM pixel takes a
// bit, and a 2-byte ByteRun1 run fills 128 bytes of a 1-plane ILBM row, so
// a byte of file may become up to 1024 pixels of 4 bytes.
constexpr size_t ImageBytesPerFileByte = 4096;

inline void FuzzImageLoad(const uint8_t* data, size_t size, const char* magic) {
  static bool registered = (QelRegisterAll(), true);
  (void)registered;
  if (size > (1u << 24)) return;
  fuzz_bound::Guard bound(size + 8, ImageBytesPerFileByte);
  for (int32_t flags : {0, 1}) {
    uint32_t used = 0;
    RenderTexture* t = QelCreateSurface("pxfN", data, static_cast<int32_t>(size), flags, &used);
    RenderTexture_FreeInMemory(t);
  }
  if (magic) {
    size_t m = std::strlen(magic);
    if (size >= m && std::memcmp(data, magic, m) == 0) return;
    std::vector<uint8_t> prefixed(magic, magic + m);
    prefixed.insert(prefixed.end(), data, data + size);
    RenderTexture_FreeInMemory(QelCreateSurface("pxf", prefixed.data(), static_cast<int32_t>(prefixed.size()), 0));
  }
}
