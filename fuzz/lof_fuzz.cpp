// The LOF reader over a memory image (plain or packed): whatever reads
// cleanly must write back to an image that reads cleanly again, and no
// allocation of the read may exceed what the image justifies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "alloc_bound.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/leaf_fields.h"

// A lighting table the payload does not hold is written back as zeros of
// its stated size (up to 16 MiB each), so a small file may write back large;
// those images are not made here.
constexpr int64_t MaxWrittenImage = int64_t(64) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterAllChunkCreators();
  std::unique_ptr<File_Chunk> read;
  {
    // A packed image unpacks to at most 8 times its size, and a leaf widens
    // its records to at most MaxPayloadWidening times its payload.
    fuzz_bound::Guard bound(size, 8 * MaxPayloadWidening);
    read = std::make_unique<File_Chunk>(data, size);
  }
  File_Chunk& file = *read;
  if (file.error_code != 0 || file.ComputeSize() > MaxWrittenImage) return 0;
  char* image = file.MakeBuffer();
  if (!image) return 0;
  File_Chunk again(image, size_t(file.chunk_size));
  if (again.error_code != 0) std::abort();
  delete[] image;
  return 0;
}
