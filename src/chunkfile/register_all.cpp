#include "chunkfile/chunk_registry.h"

void RegisterAllChunkCreators() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterFileChunkCreators();
  RegisterLockableChunkCreators();
  RegisterSmallChunkCreators();
}
