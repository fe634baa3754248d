#include "chunkfile/chunk_registry.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
// Shape animation, hierarchies, lights, sounds, sprites, navigation.
#include "chunkfile/animchunks.h"
#include "chunkfile/hierchunks.h"
#include "chunkfile/lightchunks.h"
#include "chunkfile/navchunks.h"
#include "chunkfile/soundchunks.h"
#include "chunkfile/specialshapes.h"
#include "chunkfile/spritechunks.h"

void RegisterAllChunkCreators() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterFileChunkCreators();
  RegisterLockableChunkCreators();
  RegisterSmallChunkCreators();
  RegisterEnvironmentChunkCreators();
  RegisterObjectChunkCreators();
  RegisterModuleChunkCreators();
  RegisterShapeChunkCreators();
  // Shape animation, hierarchies, lights, sounds, sprites, navigation.
  RegisterHierarchyChunkCreators();
  RegisterAnimationChunkCreators();
  RegisterSpecialShapeChunkCreators();
  RegisterLightChunkCreators();
  RegisterSoundChunkCreators();
  RegisterSpriteChunkCreators();
  RegisterNavigationChunkCreators();
}
