// The PBM, PGM and PPM loaders on any bytes, through the image API.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzImageLoad(data, size, nullptr);
  return 0;
}
