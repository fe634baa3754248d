/*
 * Runs the registration function of one chunk family after another, so a caller needs only
 * RegisterAllChunkCreators, and may call it more than once.
 */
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
#include "chunkfile/shapes_extra.h"
#include "chunkfile/spritechunks.h"

// Level objects, strategies, bitmap catalogues.
#include "chunkfile/bmpnames.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/stratchunks.h"

void RegisterAllChunkCreators() {
  static bool done = false;
  // The static flag lasts for the whole run, so a second call returns here and registers nothing
  // twice. It is set before the calls below, so a call made from inside one of them would return
  // as well.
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
  RegisterExtraShapeChunkCreators();
  RegisterLightChunkCreators();
  RegisterSoundChunkCreators();
  RegisterSpriteChunkCreators();
  RegisterNavigationChunkCreators();
  // Level objects, strategies, bitmap catalogues.
  RegisterStrategyChunkCreators();
  RegisterLevelObjectChunkCreators();
  RegisterBitmapNameChunkCreators();
}
