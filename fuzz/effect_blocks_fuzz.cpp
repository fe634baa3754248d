// The effect save blocks on arbitrary bytes, taken as a stream of save
// blocks: each block of a known type goes to its loader, which must keep
// within the block and its table whatever the size and count words say.
#include <cstdint>
#include <vector>

#include "engine/decals.h"
#include "engine/module.h"
#include "kez/savegame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of the exact size, so a read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  ModuleVisibilityCount = 8;  // a level of eight rooms
  Decals_Clear();
  SaveLoad_SetBuffer(bytes.data(), bytes.size());
  for (;;) {
    if (const uint8_t* block = SaveBlock_TakeNext(DecalBlockType)) {
      Decals_LoadBlock(block);
      continue;
    }
    break;
  }
  SaveLoad_SetBuffer(nullptr, 0);
  if (DecalRingCount < 0 || DecalRingCount > DecalRingCapacity || DecalRingNext < 0 ||
      DecalRingNext >= DecalRingCapacity)
    __builtin_trap();
  for (int32_t i = 0; i < DecalRingCount; ++i)
    if (DecalRing[i].Kind < 0 || DecalRing[i].Kind >= NumDecalKinds || DecalRing[i].ModuleIndex < 0 ||
        DecalRing[i].ModuleIndex >= 8)
      __builtin_trap();
  Decals_Grow();
  ModuleVisibilityCount = 0;
  return 0;
}
