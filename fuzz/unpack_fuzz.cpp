// The unpacker on arbitrary bytes: it must refuse or decode, never read
// outside the image; whatever it decodes must pack and unpack again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc_bound.h"
#include "win95/huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every byte takes a bit of the stream at least, and the packer's codes
  // take at most 11 bits a byte.
  fuzz_bound::Guard bound(size, 16);
  // A copy of the exact size, so a read past the end is caught.
  std::vector<uint8_t> image(data, data + size);
  size_t length = 0;
  uint8_t* out = HuffmanUnpackBuffer(image.data(), image.size(), &length);
  if (!out) return 0;
  size_t packedSize = 0;
  uint8_t* again = HuffmanPackBuffer(out, length, &packedSize);
  if (!again) std::abort();
  size_t length2 = 0;
  uint8_t* out2 = HuffmanUnpackBuffer(again, packedSize, &length2);
  if (!out2 || length2 != length || std::memcmp(out, out2, length) != 0) std::abort();
  std::free(out);
  std::free(again);
  std::free(out2);
  return 0;
}
