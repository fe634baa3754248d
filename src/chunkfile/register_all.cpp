#include "chunkfile/chunk_registry.h"

// Level objects, strategies, bitmap catalogues.
#include "chunkfile/bmpnames.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/stratchunks.h"

void RegisterAllChunkCreators() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterFileChunkCreators();
  RegisterLockableChunkCreators();
  RegisterSmallChunkCreators();
  // Level objects, strategies, bitmap catalogues.
  RegisterStrategyChunkCreators();
  RegisterLevelObjectChunkCreators();
  RegisterBitmapNameChunkCreators();
}
