// The credits on arbitrary bytes, plain or packed as the loader takes them:
// the whole text scrolled through on the menu surface, every page read
// within the bytes it is given.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "frontend/intro.h"
#include "platform/menu_surface.h"
#include "win95/huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint16_t> pixels(640 * 480);
  // The unpacker's codes take at least one bit a byte.
  fuzz_bound::Guard bound(size, 16);
  const MenuCanvas canvas = {pixels.data(), 640, 480, 640 * 2};
  MenuGfx_SetCanvas(&canvas);
  // Held in a buffer of exactly its size, so that a read past it is seen.
  const uint8_t* text = data;
  size_t length = size;
  uint8_t* unpacked = nullptr;
  if (size >= 8 && std::memcmp(data, "ULVCLOF1", 8) == 0) {
    unpacked = HuffmanUnpackBuffer(data, size, &length);
    if (!unpacked) {
      MenuGfx_SetCanvas(nullptr);
      return 0;
    }
    text = unpacked;
  }
  std::vector<char> exact(text, text + length);
  // From the start position down, a page every half line (fewer for a long
  // text: each page reads from the start), until the end has passed; it
  // must pass once every line of the bytes has.
  const int64_t lines = int64_t(length) + 1;
  const int64_t step = std::max<int64_t>(15 * 1024, lines * 15 * 2048 / 2000);
  int64_t position = 614400;
  while (Credits_DrawPage(static_cast<Fixed>(position), exact.data(), exact.size())) {
    position -= step;
    if (position < -(lines + 1) * 15 * 2048 - step) __builtin_trap();
  }
  std::free(unpacked);
  MenuGfx_SetCanvas(nullptr);
  return 0;
}
