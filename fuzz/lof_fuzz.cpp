// The LOF reader over a memory image (plain or packed): whatever reads
// cleanly must write back to an image that reads cleanly and writes the
// same bytes, and must save without loss: the save read back and saved
// again equals the first tree saved twice. No allocation of the read may
// exceed what the image justifies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "alloc_bound.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/leaf_fields.h"

// A lighting table the payload does not hold is written back as zeros of
// its stated size (up to 16 MiB each), so a small file may write back large;
// those images are not made here.
constexpr int64_t MaxWrittenImage = int64_t(64) << 20;

// The tree's image as written (after the save's preparation when asked);
// empty when it cannot be written.
static std::string Image(File_Chunk& file, bool save) {
  if (save) file.PrepareForOutput();
  std::unique_ptr<char[]> block(file.MakeBuffer());
  return block ? std::string(block.get(), size_t(file.chunk_size)) : std::string();
}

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
  std::string once = Image(file, false);
  if (once.empty()) return 0;
  File_Chunk again(once.data(), once.size());
  if (again.error_code != 0 || Image(again, false) != once) std::abort();

  std::string saved = Image(file, true);
  File_Chunk reread(saved.data(), saved.size());
  if (reread.error_code != 0 || Image(reread, true) != Image(file, true)) std::abort();
  return 0;
}
