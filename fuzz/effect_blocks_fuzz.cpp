// The effect block loaders on arbitrary bytes, taken as a stream of save
// blocks: blocks of types 12 (particles), 13 (the decal ring), 14 (trail
// segments) and 15 (explosion slots) go to their loaders, which must keep
// within the block and their tables whatever its size, count and record
// words say.
#include <cstdint>
#include <vector>

#include "engine/decals.h"
#include "engine/explosions.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "kez/savegame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of the exact size, so a read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  NumActiveParticles = NumBloodParticles = 0;
  TrailSegments_Clear();
  VolExplosions_Reset();
  ModuleVisibilityCount = 8;  // a level of eight rooms
  Decals_Clear();
  SaveLoad_SetBuffer(bytes.data(), bytes.size());
  for (;;) {
    if (const uint8_t* block = SaveBlock_TakeNext(12))
      Particles_LoadBlock(block);
    else if (const uint8_t* block = SaveBlock_TakeNext(DecalBlockType))
      Decals_LoadBlock(block);
    else if (const uint8_t* block = SaveBlock_TakeNext(14))
      TrailSegments_Load(block);
    else if (const uint8_t* block = SaveBlock_TakeNext(15))
      VolExplosions_Load(block);
    else
      break;
  }
  SaveLoad_SetBuffer(nullptr, 0);
  if (NumActiveParticles < 0 || NumActiveParticles > MaxParticles || NumTrailSegments < 0 ||
      NumTrailSegments > MaxTrailSegments || NextVolExplosion < 0 || NextVolExplosion >= MaxVolExplosions)
    __builtin_trap();
  for (int i = 0; i < NumActiveParticles; ++i)
    if (Particles[i].Kind < 0 || Particles[i].Kind >= NumParticleKinds) __builtin_trap();
  for (const VolExplosion& e : VolExplosions)
    if (e.Timer < 0 || e.Timer > 0xFFFF || e.NumMoving < 0 || e.NumMoving > SpherePoints) __builtin_trap();
  if (DecalRingCount < 0 || DecalRingCount > DecalRingCapacity || DecalRingNext < 0 ||
      DecalRingNext >= DecalRingCapacity)
    __builtin_trap();
  for (int32_t i = 0; i < DecalRingCount; ++i)
    if (DecalRing[i].Kind < 0 || DecalRing[i].Kind >= NumDecalKinds || DecalRing[i].ModuleIndex < 0 ||
        DecalRing[i].ModuleIndex >= 8)
      __builtin_trap();
  Decals_Grow();
  // Saving what was loaded must not fail either.
  SaveBuffer_Empty();
  Particles_SaveBlock();
  VolExplosions_Save();
  TrailSegments_Save();
  SaveBuffer_Empty();
  ModuleVisibilityCount = 0;
  return 0;
}
