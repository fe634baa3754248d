// The light-element block loader on arbitrary bytes, taken as a stream of
// save blocks: every block of type 16 goes to the loader, which must keep
// within the block and the table whatever its size and count words say.
#include <cstdint>
#include <vector>

#include "engine/lights.h"
#include "kez/savegame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of the exact size, so a read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  LightElements_Clear();
  SaveLoad_SetBuffer(bytes.data(), bytes.size());
  while (const uint8_t* block = SaveBlock_TakeNext(16)) LightElements_Load(block);
  SaveLoad_SetBuffer(nullptr, 0);
  if (NumLightElements < 0 || NumLightElements > MaxLightElements) __builtin_trap();
  return 0;
}
