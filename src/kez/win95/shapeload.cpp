#include "kez/win95/shapeload.h"

#include "kez/win95/lofhandles.h"
#include <algorithm>

#include "chunkfile/shapechunks.h"
#include "engine/clip.h"
#include "engine/emit.h"
#include "engine/shapelist.h"
#include "kez/win95/shapenames.h"
#include "win95/levelpool.h"

int MainShapeListFirstFree = -1;
int MainShapeListUsed = -1;

namespace {

template <class T>
T* PoolArray(size_t n) {
  return static_cast<T*>(LevelPool_Alloc(sizeof(T) * std::max<size_t>(n, 1)));
}

}  // namespace

ShapeLoadResult load_lof_shape(LofHandle* handle, Shape_Chunk* chunk, int32_t flags, const ChunkVector* origin) {
  // stand-in: untextured polygons only, into the first empty slot; no
  // morphing, merging, texture remapping or animation.
  (void)handle, (void)flags, (void)origin;
  ShapeLoadResult none{-1, -1, nullptr};
  if (!chunk) return none;
  const ShapeData& d = chunk->shape_data;
  const size_t np = d.points.size(), nq = d.polygons.size();
  if (np == 0 || np > (size_t)MaxShapePoints || d.poly_normals.size() < nq) return none;
  auto* h = PoolArray<shapeheader>(1);
  auto** points = PoolArray<Vector*>(1);
  auto** normals = PoolArray<Vector*>(1);
  Vector* pts = PoolArray<Vector>(np);
  Vector* nrm = PoolArray<Vector>(nq);
  auto** items = PoolArray<PolygonItem*>(nq);
  PolygonItem* item = PoolArray<PolygonItem>(nq);
  if (!h || !points || !normals || !pts || !nrm || !items || !item) return none;
  for (size_t i = 0; i < np; ++i) pts[i] = {d.points[i].x, d.points[i].y, d.points[i].z};
  for (size_t i = 0; i < nq; ++i) {
    const ChunkPoly& p = d.polygons[i];
    const int ni = p.normal_index >= 0 && (size_t)p.normal_index < d.poly_normals.size() ? p.normal_index : (int)i;
    const ChunkVectorFloat& n = d.poly_normals[ni];
    nrm[i] = {TruncateToInt32(n.x * 65536.0), TruncateToInt32(n.y * 65536.0), TruncateToInt32(n.z * 65536.0)};
    item[i] = {PolygonType_Untextured, (int32_t)(3 * i), p.flags & ~PolyFlag_TxAnim, (int32_t)p.colour, {-1, -1, -1, -1, -1}};
    for (int v = 0; v < std::min(p.num_verts, 4); ++v)
      item[i].Vertices[v] = p.vert_ind[v] >= 0 && (size_t)p.vert_ind[v] < np ? p.vert_ind[v] : 0;
    items[i] = &item[i];
  }
  *points = pts;
  *normals = nrm;
  h->NumPoints = (int32_t)np;
  h->NumItems = (int32_t)nq;
  h->Points = points;
  h->Items = items;
  h->Normals = normals;
  h->Radius = (int32_t)d.radius;
  h->MaxX = d.max.x, h->MinX = d.min.x, h->MaxY = d.max.y, h->MinY = d.min.y, h->MaxZ = d.max.z, h->MinZ = d.min.z;
  if (!MainShapeList) ShapeList_Init();
  int slot = ShapeListBuiltInSlots;
  while (slot < MainShapeListCapacity && MainShapeList[slot]) ++slot;
  if (slot >= MainShapeListCapacity) ShapeList_Grow();
  MainShapeList[slot] = h;
  if (const char* name = chunk->GetShapeName()) {
    auto* entry = new ShapeInMSL{slot, h, {}, 0};
    entry->Name.AssignText(name);
    ShapeInMSLList.AddTail(entry);
  }
  return {slot, slot, nullptr};
}

void unload_lof_shapes(LofHandle* handle) {
  // stand-in: the slots are not handed out yet; forget them.
  if (handle) handle->ShapeIndices.Empty();
}
