#include "chunkfile/chunk_registry.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"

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
}
