// The LOF reader over a memory image (plain or packed): whatever reads
// cleanly must write back to an image that reads cleanly again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterAllChunkCreators();
  File_Chunk file(data, size);
  if (file.error_code != 0) return 0;
  char* image = file.MakeBuffer();
  if (!image) return 0;
  File_Chunk again(image, size_t(file.chunk_size));
  if (again.error_code != 0) std::abort();
  delete[] image;
  return 0;
}
