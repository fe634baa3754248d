#include "engine/draworder.h"

#include <cmath>

#include "engine/dblocks.h"
#include "engine/emit.h"
#include "engine/shapelist.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "platform/debugtext.h"

void RenderVisibleModules(ViewDescriptorBlock* vdb) {
  // stand-in: the list in its order, without the room sort.
  TranslucentList_Clear();
  for (int i = 0; i < NumOnScreenBlocks; ++i) RenderDisplayBlock(OnScreenBlocks[i], vdb);
}

void RenderDisplayBlock(DisplayBlock* block, ViewDescriptorBlock* vdb) {
  // stand-in: plain shapes only (no morph, model or effect block).
  if (!block || !vdb) return;
  shapeheader* shape = block->ShapeHeader ? block->ShapeHeader : GetShapeListEntry(block->ShapeIndex);
  if (!shape || !shape->Points || !*shape->Points || shape->NumPoints > MaxShapePoints) return;
  CurrentVertexLight = VertexLight_Choose();
  UpdateTextureAnimations(block);
  ShapePipeline_SetupObject(block, shape, vdb);
  NumHeatPoints = 0;
  Light_CollectForObject(block);
  const Vector* points = *shape->Points;
  const Matrix& m = block->Orientation;
  for (int i = 0; i < shape->NumPoints; ++i) {
    const Vector& p = points[i];
    Vector world{(int32_t)std::lround((p.x * (double)m.m11 + p.y * (double)m.m21 + p.z * (double)m.m31) / 65536.0) +
                     block->Position.x,
                 (int32_t)std::lround((p.x * (double)m.m12 + p.y * (double)m.m22 + p.z * (double)m.m32) / 65536.0) +
                     block->Position.y,
                 (int32_t)std::lround((p.x * (double)m.m13 + p.y * (double)m.m23 + p.z * (double)m.m33) / 65536.0) +
                     block->Position.z};
    TransformPointToView(&world);
    TransformedVertices[i] = world;
  }
  OutputShapePolygons(shape);
}

void RenderSectionWithMirror(DisplayBlock* block) {
  // stand-in: no mirror pass.
  if (NumActiveVDBs > 0) RenderDisplayBlock(block, ActiveVDBs[0]);
}
