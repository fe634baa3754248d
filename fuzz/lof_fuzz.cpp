// The LOF reader over a memory image (plain or packed): whatever reads
// cleanly must write back to an image that reads cleanly again, and no
// allocation may exceed what the image justifies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "alloc_bound.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/leaf_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterAllChunkCreators();
  // A packed image unpacks to at most 8 times its size, and a leaf widens
  // its records to at most MaxPayloadWidening times its payload.
  fuzz_bound::Guard bound(size, 8 * MaxPayloadWidening);
  File_Chunk file(data, size);
  if (file.error_code != 0) return 0;
  char* image = file.MakeBuffer();
  if (!image) return 0;
  File_Chunk again(image, size_t(file.chunk_size));
  if (again.error_code != 0) std::abort();
  delete[] image;
  return 0;
}
