// The save-game reader on arbitrary bytes: the header block, the packed
// image and the walk over its blocks must refuse or apply, never read
// outside the file or the unpacked stream. A small level of placed lights
// stands ready for the object blocks, with a loader that takes its
// sub-blocks as the real loaders do; the projectile loaders make their
// objects through the makers, with plain display blocks.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "alloc_bound.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/savegame.h"
#include "kez/strategy.h"

namespace {

void LoadLight(const uint8_t* block) {
  SaveReader header(block, StrategySaveHeaderBytes);
  header.Skip(4);
  int32_t size = header.I32();
  header.Skip(4);
  StrategyBlockName name;
  header.Raw(name.bytes, 8);
  SaveReader r(block + StrategySaveHeaderBytes, static_cast<size_t>(size - StrategySaveHeaderBytes));
  int32_t integrity = r.I32();
  Fixed health = r.I32();
  int32_t subSize = 0;
  const uint8_t* sub = SaveBlock_TakeNext(3, &subSize);
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  if (!sb || !r.Ok()) return;
  sb->Integrity = integrity;
  sb->Damage.Health = health;
  if (sub) {
    SaveReader s(sub + SaveBlockHeaderBytes, static_cast<size_t>(subSize - SaveBlockHeaderBytes));
    int32_t shape = s.I32();
    if (s.Ok()) sb->ShapeIndex = shape;
  }
}

DisplayBlock* PlainDisplayBlock(Module* descriptor) {
  DisplayBlock* block = DisplayBlock_Alloc();
  if (block) block->Position = descriptor->WorldPosition;
  return block;
}

void NoLight(DisplayBlock*, int) {}

void BuildLevel() {
  StrategyBlock_InitPool();
  InitialiseDisplayBlocks();
  DynBlock_InitPool();
  Flow.MakeModuleObject = PlainDisplayBlock;
  Flow.Light_AddObjectEffect = NoLight;
  for (int i = 0; i < 40; ++i) {
    StrategyBlock* sb = StrategyBlock_Take();
    sb->BehaviourType = 60;
    std::snprintf(sb->Name.bytes, sizeof sb->Name.bytes, "L%05d", i);
    sb->ObjectFlags |= ObFlag_Persistent;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BehaviourTable[60].Load = LoadLight;
  BuildLevel();
  // A copy of the exact size, so a read past the end is caught.
  std::vector<uint8_t> file(data, data + size);
  {
    // The packed image unpacks to at most 8 times its size.
    fuzz_bound::Guard bound(size, 16);
    SaveGame_ApplyFile(file.data(), file.size());
  }
  StrategyBlock_RemoveMarked();
  StrategyBlock_DestroyAll();
  return 0;
}
