#include "kez/win95/shapeload.h"

#include "kez/win95/lofhandles.h"

int MainShapeListFirstFree = -1;
int MainShapeListUsed = -1;

ShapeLoadResult load_lof_shape(LofHandle* handle, Shape_Chunk* shape, int32_t flags, const ChunkVector* origin) {
  // stand-in
  return {-1, -1, nullptr};
}

void unload_lof_shapes(LofHandle* handle) {
  // stand-in: the slots are not handed out yet; forget them.
  if (handle) handle->ShapeIndices.Empty();
}
