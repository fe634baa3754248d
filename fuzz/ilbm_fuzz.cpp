// The ILBM loader and the IFF reader on any bytes: the image API, then the
// chunk tree with every body decoded.
#include "image/iff.h"
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzImageLoad(data, size, nullptr);
  fuzz_bound::Guard bound(size, ImageBytesPerFileByte);
  auto* memory = new MediaMemoryReadMedium(data, unsigned(size));
  auto* section = new MediaSection(memory, unsigned(size));
  IFF::File file;
  if (file.Load(*section) && file.Top) {
    if (auto* top = dynamic_cast<IFF::Composite*>(file.Top))
      top->EnumChildren(0, 0, [](IFF::Chunk* c, void*) {
        if (auto* body = dynamic_cast<IFF::IlbmBodyChunk*>(c)) {
          body->GetProperty(IFF::ID_CMAP);
          if (body->BeginDecode())
            while (body->DecodeNextRow()) {
            }
        }
        return true;
      }, nullptr);
  }
  section->Release();
  memory->Release();
  return 0;
}
