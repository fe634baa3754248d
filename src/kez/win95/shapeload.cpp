/*
 * Builds engine shapes from the shape chunks of a level or model file and manages their slots in
 * the main shape list. load_lof_shape is the way in: it picks the image table, takes a slot,
 * converts the mesh, then adds alternate texturings, fragments and morph frames, whose sub-shapes
 * go through the same conversion into slots of their own. The mesh conversion can first merge
 * triangle pairs into quads. Shape data comes from the level pool, while name entries, morph
 * tables and own image tables are allocated singly and must be freed. Slots noted in the handle
 * are given back by unload_lof_shapes.
 */
#include "kez/win95/shapeload.h"

#include <string>
#include <vector>

#include "chunkfile/animchunks.h"
#include "chunkfile/bmpnames.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/shapes_extra.h"
#include "chunkfile/smallchunks.h"
#include "engine/clip.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/shapenames.h"
#include "kez/win95/shapeload_texanim.h"
#include "win95/fail.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

// The first index at which a freed slot may be found; -1 makes the next allocation set up the
// list.
int MainShapeListFirstFree = -1;
// One past the last slot in use. The entry at this index is kept null.
int MainShapeListUsed = -1;
// Only its address matters: it tells a freed slot within the used range from the null entry after
// it.
shapeheader FreeShapeSlotMarker;

// ---- slots ----------------------------------------------------------------------------------

int ShapeList_AllocSlot() {
  // Also taken when the list itself is gone, so that stale counts are not used with a new list.
  if (MainShapeListFirstFree == -1 || !MainShapeList) {
    int first = ShapeList_Init();
    MainShapeListUsed = MainShapeListFirstFree = first;
  }
  // Reuses the lowest freed slot before the list gets longer. A reused slot still holds the marker
  // until the caller stores its shape there.
  int found = -1;
  for (int i = MainShapeListFirstFree; i < MainShapeListUsed; ++i)
    if (MainShapeList[i] == &FreeShapeSlotMarker) {
      found = i;
      break;
    }
  // With no freed slot left, the search start moves to the new end of the used range, so later
  // calls need not scan the full slots again.
  MainShapeListFirstFree = found >= 0 ? found + 1 : MainShapeListUsed + 1;
  if (found >= 0) return found;
  int slot = MainShapeListUsed;
  MainShapeListUsed = slot + 1;
  // A list reset and made anew starts small again while the count runs on.
  while (MainShapeListUsed >= MainShapeListCapacity) ShapeList_Grow();
  // The loop above leaves room for one entry past the used slots, which this null needs. With 10
  // slots in use, the new shape gets slot 10 and entry 11 becomes null.
  MainShapeList[MainShapeListUsed] = nullptr;
  return slot;
}

// Gives up the list entry only; the shape's memory is not touched. A slot out of range is ignored.
void ShapeList_FreeSlot(int slot) {
  if (!MainShapeList || slot < 0 || slot >= MainShapeListCapacity) return;
  MainShapeList[slot] = &FreeShapeSlotMarker;
  if (slot < MainShapeListFirstFree) MainShapeListFirstFree = slot;
  // When the last used slot is freed, the free run before it goes too: with 10 used and 7 and 8
  // already free, freeing 9 brings the count down to 7. The entries are set to null so that no
  // marker lies beyond the used range.
  if (slot + 1 == MainShapeListUsed)
    while (MainShapeListUsed > 0 && MainShapeList[MainShapeListUsed - 1] == &FreeShapeSlotMarker) {
      MainShapeList[MainShapeListUsed - 1] = nullptr;
      --MainShapeListUsed;
    }
}

// ---- merging triangle pairs ----------------------------------------------------------------

namespace {

// The polygon kinds whose colour word holds a texture number in its low half and a UV list index
// in its high half, instead of a plain colour.
bool TexturedKind(int32_t kind) { return (kind >= 5 && kind <= 7) || (kind >= 21 && kind <= 25); }

// Looks at the first three vertices only, so it is meant for triangles. Returns -1 when the vertex
// is not one of them.
int PositionIn(const ChunkPoly& poly, int32_t vertex) {
  for (int i = 0; i < 3; ++i)
    if (poly.vert_ind[i] == vertex) return i;
  return -1;
}

// The shift is signed: colour 0x00030012 gives UV list 3, and a high half of 0x8000 or more gives
// a negative index, which HasDescriptor refuses.
int32_t DescriptorOf(const ChunkPoly& poly) { return int32_t(poly.colour) >> 16; }

bool HasDescriptor(const ShapeData& data, int32_t d) {
  return d >= 0 && size_t(d) < data.uv_list.size() && data.uv_list[size_t(d)].num_verts >= 3;
}

// The quad of two triangles sharing an edge, walked from p's first vertex:
// each vertex with the triangle and position it came from.
struct QuadWalk {
  int32_t vertex[4];
  int from[4];  // 0 p, 1 q
  int position[4];
};

// Follows one triangle's outline and crosses to the other where the shared edge begins, so the
// edge itself is left out. For p = (1, 2, 3) and q = (3, 2, 4): 1 and 2 come from p, the edge 2-3
// is shared, so the walk goes on in q after its 2 with 4 and then 3, giving 1, 2, 4, 3. The two
// triangles must run round the same way for this to work.
QuadWalk WalkQuad(const ChunkPoly& p, const ChunkPoly& q) {
  const ChunkPoly* tri[2] = {&p, &q};
  QuadWalk walk{};
  int cur = 0, pos = 0;
  for (int n = 0; n < 4; ++n) {
    int32_t v = tri[cur]->vert_ind[pos];
    walk.vertex[n] = v;
    walk.from[n] = cur;
    walk.position[n] = pos;
    int match = PositionIn(*tri[1 - cur], v);
    int32_t following = tri[cur]->vert_ind[(pos + 1) % 3];
    if (match >= 0 && PositionIn(*tri[1 - cur], following) >= 0) {
      cur = 1 - cur;
      pos = (match + 1) % 3;
    } else {
      pos = (pos + 1) % 3;
    }
  }
  return walk;
}

bool PointIndexOk(const ShapeData& data, int32_t v) { return v >= 0 && size_t(v) < data.points.size(); }

// Whether p and q pass the edge test and match; *uv gets the quad's
// coordinates for a textured pair.
bool CanMerge(const ShapeData& data, const ChunkPoly& p, const ChunkPoly& q, QuadWalk* walk, ChunkUVList* uv) {
  if (p.num_verts != 3 || q.num_verts != 3) return false;
  if (p.normal_index < 0 || size_t(p.normal_index) >= data.poly_normals.size()) return false;
  // The indices come from the file, so they are checked before any point is read.
  for (int i = 0; i < 3; ++i)
    if (!PointIndexOk(data, p.vert_ind[i]) || !PointIndexOk(data, q.vert_ind[i])) return false;
  int shared = -1;
  for (int i = 0; i < 3 && shared < 0; ++i)
    if (PositionIn(p, q.vert_ind[i]) >= 0) shared = i;
  if (shared < 0) return false;
  const ChunkVector& a = data.points[size_t(q.vert_ind[shared])];
  const ChunkVector& b = data.points[size_t(q.vert_ind[(shared + 1) % 3])];
  const ChunkVectorFloat& n = data.poly_normals[size_t(p.normal_index)];
  // How far the tested edge of q rises out of p's plane, in the file's own units before scaling.
  // The test is written so that a NaN, as well as exactly 1.0, refuses the merge.
  double dot = (double(b.x) - a.x) * n.x + (double(b.y) - a.y) * n.y + (double(b.z) - a.z) * n.z;
  if (!(dot > -1.0 && dot < 1.0)) return false;
  if (p.type != q.type || p.flags != q.flags) return false;
  *walk = WalkQuad(p, q);
  // For an untextured pair the colour is the whole appearance, so it must be equal. *uv is left
  // unset here, and the caller reads it for textured kinds only.
  if (!TexturedKind(p.type)) return p.colour == q.colour;
  // The low halves must name the same texture. The high halves may differ, as each triangle has
  // its own UV list.
  if ((p.colour & 0xFFFF) != (q.colour & 0xFFFF)) return false;
  int32_t dp = DescriptorOf(p), dq = DescriptorOf(q);
  if (!HasDescriptor(data, dp) || !HasDescriptor(data, dq)) return false;
  const ChunkUVList& up = data.uv_list[size_t(dp)];
  const ChunkUVList& uq = data.uv_list[size_t(dq)];
  for (int i = 0; i < 3; ++i) {
    int j = PositionIn(q, p.vert_ind[i]);
    // A quad has one coordinate pair for each corner, so both triangles must agree exactly at the
    // vertices they share; otherwise one half would be drawn with the wrong texture stretch.
    if (j >= 0 && (up.uv[i][0] != uq.uv[j][0] || up.uv[i][1] != uq.uv[j][1])) return false;
  }
  uv->num_verts = 4;
  for (int k = 0; k < 4; ++k) {
    // Takes each corner's coordinates from the triangle and position the walk found it at, which
    // keeps them in step with the quad's vertex order.
    const ChunkUVList& src = walk->from[k] ? uq : up;
    uv->uv[k][0] = src.uv[walk->position[k]][0];
    uv->uv[k][1] = src.uv[walk->position[k]][1];
  }
  return true;
}

}  // namespace

// Replaces the polygons and normals of data with the merged set, so callers that need the original
// mesh must pass a copy. Each polygon written gets its own normal at its own index, so afterwards
// both arrays have the same length. The UV lists keep their numbers, since polygons refer to them
// by index.
void MergeShapePolygons(ShapeData& data, const Shape_Merge_Data_Chunk* merge) {
  int count = int(data.polygons.size());
  std::vector<int32_t> partners(static_cast<size_t>(count));
  MergePartners(merge, count, partners.data());
  MeshArray<ChunkPoly> polygons;
  MeshArray<ChunkVectorFloat> normals;
  // Merging only takes polygons away.
  polygons.reserve(size_t(count));
  normals.reserve(size_t(count));
  auto normalOf = [&](const ChunkPoly& poly) {
    // A polygon with a bad normal index gets a zero normal here, so it passes the later validity
    // check.
    bool ok = poly.normal_index >= 0 && size_t(poly.normal_index) < data.poly_normals.size();
    return ok ? data.poly_normals[size_t(poly.normal_index)] : ChunkVectorFloat{};
  };
  auto write = [&](ChunkPoly poly, const ChunkVectorFloat& normal) {
    poly.normal_index = int32_t(polygons.size());
    polygons.push_back(poly);
    normals.push_back(normal);
  };
  for (int i = 0; i < count; ++i) {
    const ChunkPoly& p = data.polygons[size_t(i)];
    int32_t j = partners[size_t(i)];
    if (j < 0) {
      write(p, normalOf(p));
      continue;
    }
    // A pair is dealt with at its lower index. Partners {1, 0, -1} merge 0 with 1 at i = 0, skip i
    // = 1 and copy i = 2, so three triangles become two polygons.
    if (j < i) continue;
    const ChunkPoly& q = data.polygons[size_t(j)];
    QuadWalk walk;
    ChunkUVList uv;
    if (CanMerge(data, p, q, &walk, &uv)) {
      ChunkPoly quad = p;
      quad.num_verts = 4;
      for (int k = 0; k < 4; ++k) quad.vert_ind[k] = walk.vertex[k];
      // The quad keeps p's colour word and with it p's UV list number, so the four-corner list has
      // to go in that place.
      if (TexturedKind(p.type)) data.uv_list[size_t(DescriptorOf(p))] = uv;
      write(quad, normalOf(p));
    } else {
      write(p, normalOf(p));
      write(q, normalOf(q));
    }
  }
  // Swapped in only after the loop, because p, q and normalOf read the old arrays until then.
  data.polygons = std::move(polygons);
  data.poly_normals = std::move(normals);
  data.num_polys = int32_t(data.polygons.size());
}

// ---- one shape --------------------------------------------------------------------------------

namespace {

template <class T>
T* PoolArray(size_t n) {
  // Asks for at least one element, so null means that the pool refused and never that the count
  // was zero.
  return static_cast<T*>(LevelPool_Alloc((n ? n : 1) * sizeof(T)));
}

Vector FixedNormal(const ChunkVectorFloat& v) {
  return {TruncateToInt32(v.x * 65536.0), TruncateToInt32(v.y * 65536.0), TruncateToInt32(v.z * 65536.0)};
}

int32_t ScaleCoordinate(int32_t c, const int32_t* origin) {
  if (!origin || WorldScale == 1.0) return TruncateToInt32(c * WorldScale);
  // Scales the whole position and the origin separately and subtracts, so that the scaled origin
  // plus the result is the scaled position. At scale 0.5 with origin 3 and c = 1 this gives 2 - 1
  // = 1, where scaling c alone would give 0 and leave a gap beside a neighbour that has the same
  // point.
  return TruncateToInt32((double(c) + *origin) * WorldScale) - TruncateToInt32(*origin * WorldScale);
}

// Every polygon names points and a normal the shape has, with 1..4 vertices.
bool PolygonsValid(const ShapeData& d) {
  // One bad polygon fails the whole shape, which then loads with its points but no polygons.
  for (const ChunkPoly& p : d.polygons) {
    if (p.num_verts < 1 || p.num_verts > 4) return false;
    if (p.normal_index < 0 || size_t(p.normal_index) >= d.poly_normals.size()) return false;
    for (int i = 0; i < p.num_verts; ++i)
      if (!PointIndexOk(d, p.vert_ind[i])) return false;
  }
  return true;
}

const char* ChunkName(Chunk_With_Children* chunk) {
  if (auto* shape = dynamic_cast<Shape_Chunk*>(chunk)) return shape->GetShapeName();
  if (auto* sub = dynamic_cast<Shape_Sub_Shape_Chunk*>(chunk)) return sub->GetShapeName();
  return nullptr;
}

}  // namespace

// Converts one mesh, of a shape or a sub-shape, into a shapeheader with all its arrays. Returns 0
// when the pool refuses an array, and then *slot is not written, so the caller must free the slot.
// imageCount is the highest valid index of imageTable, not its length. The polygon types still
// need FinalisePolygonTypes afterwards.
int CopyShapeDataToShapeHeader(LofHandle* handle, const ShapeData& data, shapeheader** slot,
                               Chunk_With_Children* chunk, int32_t flags, int imageCount, const int32_t* imageTable,
                               int slotIndex, const ChunkVector* origin) {
  (void)handle;
  (void)flags;
  (void)slotIndex;
  Shape_Merge_Data_Chunk* merge = chunk ? GetShapeMergeData(dynamic_cast<Shape_Chunk*>(chunk)) : nullptr;
  if (!merge && chunk) merge = dynamic_cast<Shape_Merge_Data_Chunk*>(chunk->FindChild("SHPMRGDT"));
  ShapeData merged;
  const ShapeData* source = &data;
  if (merge) {
    // The merge works on a copy, because the chunk's own mesh may be read again for another load.
    merged.Assign(data);
    MergeShapePolygons(merged, merge);
    source = &merged;
  }
  const ShapeData& d = *source;
  size_t np = d.points.size(), ni = d.polygons.size(), nu = d.uv_list.size();
  if (!PolygonsValid(d)) {
    const char* name = ChunkName(chunk);
    dx_strf_log("Shape %s: a polygon names a point or normal the shape does not have; loaded without polygons\n",
                name ? name : "(unnamed)");
    ni = 0;
  }
  // Room for every normal a polygon can name, and never less than one for each polygon, since the
  // instruction for normals counts NumItems.
  size_t nn = std::max(ni, ni ? d.poly_normals.size() : 0);

  auto* shape = PoolArray<shapeheader>(1);
  auto* points = PoolArray<Vector>(np);
  auto* vertexNormals = PoolArray<Vector>(np);
  auto* normals = PoolArray<Vector>(nn);
  auto* items = PoolArray<PolygonItem>(ni);
  auto* itemPointers = PoolArray<PolygonItem*>(ni);
  auto* tables = PoolArray<Vector*>(3);
  auto* instructions = PoolArray<ShapeInstruction>(6);
  void** uvTables = nu ? PoolArray<void*>(nu) : nullptr;
  if (!shape || !points || !vertexNormals || !normals || !items || !itemPointers || !tables || !instructions ||
      (nu && !uvTables))
    return 0;

  shape->NumPoints = int32_t(np);
  shape->NumItems = int32_t(ni);
  shape->Radius = TruncateToInt32(d.radius * WorldScale);
  shape->MaxX = TruncateToInt32(d.max.x * WorldScale);
  shape->MinX = TruncateToInt32(d.min.x * WorldScale);
  shape->MaxY = TruncateToInt32(d.max.y * WorldScale);
  shape->MinY = TruncateToInt32(d.min.y * WorldScale);
  shape->MaxZ = TruncateToInt32(d.max.z * WorldScale);
  shape->MinZ = TruncateToInt32(d.min.z * WorldScale);

  for (size_t i = 0; i < np; ++i) {
    const ChunkVector& c = d.points[i];
    points[i] = {ScaleCoordinate(c.x, origin ? &origin->x : nullptr), ScaleCoordinate(c.y, origin ? &origin->y : nullptr),
                 ScaleCoordinate(c.z, origin ? &origin->z : nullptr)};
    if (i < d.point_normals.size()) vertexNormals[i] = FixedNormal(d.point_normals[i]);
  }
  for (size_t i = 0; i < nn && i < d.poly_normals.size(); ++i) normals[i] = FixedNormal(d.poly_normals[i]);

  for (size_t i = 0; i < ni; ++i) {
    const ChunkPoly& p = d.polygons[i];
    PolygonItem& item = items[i];
    item.PolyType = p.type;
    // The offset counts int32_t components and not vectors: normal 5 starts at 15.
    item.NormalOffset = p.normal_index * 3;
    item.PolyFlags = p.flags;
    item.Colour = int32_t(p.colour);
    // Four indices at most, as the file holds them; a fifth slot ends the list.
    for (int k = 0; k < 5; ++k) item.Vertices[k] = k < p.num_verts && k < 4 ? p.vert_ind[k] : -1;
    itemPointers[i] = &item;
    // Untextured polygons, and textured ones with bit 0x8000 set, keep the file's colour word
    // unchanged.
    if (!TexturedKind(p.type) || (p.colour & 0x8000)) continue;
    int32_t t = int32_t(p.colour & 0x7FFF);
    int32_t desc = DescriptorOf(p);
    // No table means no image was loaded for any number.
    int32_t image = imageTable && t <= imageCount ? imageTable[t] : -1;
    bool usable = image != -1 && desc >= 0 && size_t(desc) < nu && d.uv_list[size_t(desc)].num_verts != 0;
    // Without a loaded image or UV list the polygon is changed to an untextured type, so that
    // nothing later uses -1 as an image number or reads an absent UV table.
    if (!usable) {
      item.PolyType = 14;
      item.PolyFlags |= 0x2;
      item.Colour = -1;
      continue;
    }
    // Same layout as in the file, but the file's texture number is now the number of the loaded
    // image: UV list 3 with image 18 gives 0x30012.
    item.Colour = (desc << 16) + image;
    const ChunkUVList& uv = d.uv_list[size_t(desc)];
    // Polygons can share a UV list, so it is converted when the first of them needs it and then
    // reused.
    if (!uvTables[desc]) {
      auto* pairs = PoolArray<int32_t>(size_t(uv.num_verts) * 2);
      if (!pairs) return 0;
      for (int k = 0; k < uv.num_verts && k < 4; ++k) {
        pairs[2 * k] = TruncateToInt32(uv.uv[k][0]);
        pairs[2 * k + 1] = TruncateToInt32(uv.uv[k][1]);
      }
      uvTables[desc] = pairs;
    }
  }

  if (!d.texture_names.empty()) {
    // The extra entry, and the extra byte of each name, are the end marks. They are not written
    // here, so they rest on the pool's memory being zero.
    auto** names = PoolArray<char*>(d.texture_names.size() + 1);
    if (!names) return 0;
    for (size_t i = 0; i < d.texture_names.size(); ++i) {
      std::string_view n = d.texture_names[i];
      names[i] = PoolArray<char>(n.size() + 1);
      if (!names[i]) return 0;
      std::copy(n.begin(), n.end(), names[i]);
    }
    shape->TextureNames = names;
  }

  // Needs NumPoints and NumItems, which it copies into the instructions. It comes before the
  // animation loaders because it would overwrite any arrays they put in place.
  SetShapeArrays(shape, tables, points, normals, vertexNormals, itemPointers, uvTables, instructions, 0);

  if (chunk) {
    if (auto* anim = dynamic_cast<Animation_Chunk*>(chunk->FindChild("TEXTANIM")))
      BuildPolygonItems(chunk, shape, anim, merge, imageCount, imageTable);
    if (chunk->FindChild("ANIMSEQU")) load_lof_anim_sequences(chunk, shape, merge);
  }
  *slot = shape;
  return 1;
}

// ---- images of external-file shapes ------------------------------------------------------

// Bitmap numbers above this are not taken from a file.
constexpr int32_t MaxBitmapNumber = 0xFFFF;

// A shape with its own bitmap list gets a new table that the caller must free; any other shape
// borrows the handle's table, which must not be freed. The caller tells them apart by comparing
// with handle->ImageIndexTable.
void load_lof_external_shape_images(int* imageCount, int32_t** imageTable, LofHandle* handle, Shape_Chunk* shape) {
  *imageCount = handle ? handle->MaxBitmapIndex : 0;
  *imageTable = handle ? handle->ImageIndexTable : nullptr;
  auto* external = shape ? dynamic_cast<Shape_External_File_Chunk*>(shape->FindChild("SHPEXTFL")) : nullptr;
  auto* list = external ? dynamic_cast<Bitmap_List_Store_Chunk*>(external->FindChild("BMPLSTST")) : nullptr;
  if (!list) return;
  // Starting at 0 gives the table at least one entry. Bitmaps 2 and 5 make a table of 6, with
  // *imageCount = 5 as the highest index.
  int32_t highest = 0;
  for (const BMP_Name& b : list->bmps)
    if (b.index >= 0 && b.index <= MaxBitmapNumber) highest = std::max(highest, b.index);
  auto* table = static_cast<int32_t*>(AllocMem(size_t(highest + 1) * sizeof(int32_t)));
  // With no table the shape still loads, but its textured polygons become untextured ones.
  if (!table) {
    *imageCount = 0;
    *imageTable = nullptr;
    return;
  }
  // -1 stands for no image. It stays for unused numbers, for entries skipped below and for images
  // that fail to load.
  for (int32_t i = 0; i <= highest; ++i) table[i] = -1;
  if (!EnvironmentFileChunk && handle) EnvironmentFileChunk = handle->FileChunk;
  auto* fileName = dynamic_cast<LOF_Name_Chunk*>(external->FindChild("LOFFNAME"));
  for (const BMP_Name& b : list->bmps) {
    if ((b.flags & 0x800) || b.index < 0 || b.index > MaxBitmapNumber) continue;
    // A bitmap belongs to the external file's folder unless its flag says otherwise: file name
    // "ship" and bitmap "hull" give "ship\hull".
    std::string name = (b.flags & 0x1000000) || !fileName ? b.filename : fileName->name + "\\" + b.filename;
    int slot = LoadLofImageByFlags(name.c_str(), uint32_t(b.flags));
    if (slot != -1) table[b.index] = slot;
  }
  *imageCount = highest;
  *imageTable = table;
}

// ---- load_lof_shape ---------------------------------------------------------------------------

namespace {

// What stays the same for a shape and its sub-shapes during one load. The image table is only lent
// here; load_lof_shape frees it at the end if it has to be freed.
struct ShapeLoadContext {
  LofHandle* handle;
  int32_t flags;
  int imageCount;
  int32_t* imageTable;
  const ChunkVector* origin;
};

void AddName(shapeheader* shape, const char* name, int slot) {
  if (!name) return;
  // The list holds the entry until unload_lof_shapes removes and deletes it. A shape without a
  // name gets no entry and cannot be found by name.
  ShapeInMSLList.AddTail(new ShapeInMSL(shape, name, slot));
}

void Keep(LofHandle* handle, int slot) {
  // unload_lof_shapes frees only the slots noted here, so each loaded shape has to be passed to
  // this once.
  if (handle) handle->ShapeIndices.AddTail(slot);
}

// A sub-shape into a new slot; -1 (slot given back) when the pool refuses.
int LoadSubShape(const ShapeLoadContext& c, Chunk_With_Children* sub, int32_t flags) {
  ShapeData* data = ShapeDataOf(sub);
  // Tested before a slot is taken, so there is nothing to give back.
  if (!data) return -1;
  int slot = ShapeList_AllocSlot();
  // The entry's address is taken after the allocation, which may have grown the list. On success
  // the caller still has to finish the polygon types and note the slot with Keep.
  if (!CopyShapeDataToShapeHeader(c.handle, *data, &MainShapeList[slot], sub, flags, c.imageCount, c.imageTable,
                                  slot, c.origin)) {
    ShapeList_FreeSlot(slot);
    AllocationFailed = 1;
    return -1;
  }
  return slot;
}

void PointAtFirstFrames(shapeheader* shape, ShapeAnimHeader* header) {
  for (int i = 0; header && i < header->NumSequences; ++i) {
    const ShapeAnimSequence& s = header->Sequences[i];
    // Sequences without frames have nothing to point at, so the first one with frames is used. The
    // arrays are swapped inside the shape's pointer tables, which its instructions refer to, so
    // the instructions need no change.
    if (s.FrameCount <= 0) continue;
    *shape->Points = s.Frames[0].Points;
    *shape->Normals = s.Frames[0].Normals;
    *shape->VertexNormals = s.VertexNormals;
    return;
  }
}

void LoadAlternateTexturings(const ShapeLoadContext& c, Shape_Chunk* chunk, shapeheader* main) {
  auto* alternates = dynamic_cast<Chunk_With_Children*>(chunk->FindChild("ASALTTEX"));
  // Alternate texturings are loaded only for animated shapes, whose frames they share.
  if (!alternates || !chunk->FindChild("ANIMSEQU")) return;
  for (Chunk* child = alternates->children; child; child = child->next) {
    auto* sub = child->HasId("SUBSHAPE") ? dynamic_cast<Shape_Sub_Shape_Chunk*>(child) : nullptr;
    if (!sub) continue;
    int slot = LoadSubShape(c, sub, c.flags);
    if (slot < 0) continue;
    shapeheader* alt = MainShapeList[slot];
    alt->AnimSequences = main->AnimSequences;
    if (main->AnimSequences) {
      // Each alternate that shares the header counts as a user, so the count matches the number of
      // shapes pointing at it.
      ++main->AnimSequences->UseCount;
      PointAtFirstFrames(alt, main->AnimSequences);
    }
    AddName(alt, sub->GetShapeName(), slot);
    Keep(c.handle, slot);
    FinalisePolygonTypes(alt);
  }
}

void LoadFragments(const ShapeLoadContext& c, Shape_Chunk* chunk, shapeheader* main) {
  auto* fragments = dynamic_cast<Chunk_With_Children*>(chunk->FindChild("SHPFRAGS"));
  if (!fragments) return;
  // A named fragment type takes the place of the shape's own list, so sub-shapes beside it are not
  // loaded.
  if (auto* type = dynamic_cast<Shape_Fragment_Type_Chunk*>(fragments->FindChild("SHPFRGTP"))) {
    AddShapeToFragmentType(main, type->frag_type_name.c_str());
    return;
  }
  int subs = fragments->CountChildren("SUBSHAPE");
  if (subs == 0) return;
  auto* record = PoolArray<ShapeFragments>(1);
  // One entry more than there are sub-shapes, for the -1 entry that ends the list.
  auto* entries = PoolArray<ShapeFragmentEntry>(size_t(subs) + 1);
  if (!record || !entries) return;
  int n = 0;
  for (Chunk* child = fragments->children; child; child = child->next) {
    auto* sub = child->HasId("SUBSHAPE") ? dynamic_cast<Shape_Sub_Shape_Chunk*>(child) : nullptr;
    if (!sub) continue;
    int slot = LoadSubShape(c, sub, c.flags);
    if (slot < 0) continue;
    FinalisePolygonTypes(MainShapeList[slot]);
    Keep(c.handle, slot);
    // n counts loaded fragments only. If the second of three fails, the others fill entries 0 and
    // 1 and the end mark goes to 2, so the list has no gap.
    ShapeFragmentEntry& e = entries[n++];
    // Without a FRAGDATA chunk there is one piece, and without FRAGLOCN it sits at the shape's
    // origin.
    e = {slot, 1, 0, 0, 0};
    if (auto* count = dynamic_cast<Shape_Fragments_Data_Chunk*>(sub->FindChild("FRAGDATA"))) e.Count = count->values[0];
    if (auto* at = dynamic_cast<Shape_Fragment_Location_Chunk*>(sub->FindChild("FRAGLOCN"))) {
      e.X = TruncateToInt32(at->values[0] * WorldScale);
      e.Y = TruncateToInt32(at->values[1] * WorldScale);
      e.Z = TruncateToInt32(at->values[2] * WorldScale);
    }
  }
  entries[n] = {-1, -1, 0, 0, 0};
  record->Entries = entries;
  if (auto* sound = dynamic_cast<Fragment_Type_Sound_Chunk*>(fragments->FindChild("FRGSOUND")))
    record->Sound = MakeFragmentSound(sound);
  // Attached last, so the shape never points at a list without its end mark.
  main->Fragments = record;
}

// The slot of one end of a morph frame, loading its sub-shape once.
int MorphEndSlot(const ShapeLoadContext& c, Chunk_With_Children* end, int32_t flags, int mainSlot) {
  auto* sub = dynamic_cast<Shape_Sub_Shape_Chunk*>(end);
  // An end without a sub-shape is the main shape itself. A sub-shape that fails to load is
  // replaced by it too, so every frame has a valid slot.
  if (!sub) return mainSlot;
  if (sub->main_shape_slot >= 0) return sub->main_shape_slot;
  int slot = LoadSubShape(c, sub, flags);
  if (slot < 0) return mainSlot;
  shapeheader* shape = MainShapeList[slot];
  FinalisePolygonTypes(shape);
  // Remembered in the chunk, so a sub-shape that ends one frame and starts the next is loaded
  // once: A-B and B-C make three shapes, not four.
  sub->main_shape_slot = slot;
  Keep(c.handle, slot);
  // Morph frames differ only in their points and vertex normals.
  const shapeheader* main = MainShapeList[mainSlot];
  // The main shape's polygons now index this shape's points, so both must list their points in the
  // same order. Its own items are no longer used.
  shape->NumItems = main->NumItems;
  shape->Items = main->Items;
  shape->UVTables = main->UVTables;
  shape->Normals = main->Normals;
  // The instructions hold copies of the count and the pointers, so these two must be rewritten to
  // match the fields just changed.
  shape->Instructions[1] = {2, main->NumItems, main->Normals};
  shape->Instructions[4] = {4, main->NumItems, main->Items};
  return slot;
}

MorphHeader* LoadMorphFrames(const ShapeLoadContext& c, Shape_Chunk* chunk, int mainSlot) {
  auto* morph = dynamic_cast<Chunk_With_Children*>(chunk->FindChild("SHPMORPH"));
  auto* frames = morph ? dynamic_cast<Shape_Morphing_Frame_Data_Chunk*>(morph->FindChild("FRMMORPH")) : nullptr;
  if (!frames || frames->frames.empty()) return nullptr;
  // Clears slots remembered from an earlier load of the same chunk, which may since have been
  // freed or given to other shapes.
  for (Chunk* child = morph->children; child; child = child->next)
    if (auto* sub = child->HasId("SUBSHAPE") ? dynamic_cast<Shape_Sub_Shape_Chunk*>(child) : nullptr)
      sub->main_shape_slot = -1;
  size_t n = frames->frames.size();
  // These three blocks are not from the level pool; FreeShapeMorphHeader releases them. The
  // table's length is the frame count in Fixed, so 3 frames give 196608.
  auto* header = static_cast<MorphHeader*>(AllocMem(sizeof(MorphHeader)));
  auto* table = static_cast<MorphFrameTable*>(AllocMem(sizeof(MorphFrameTable)));
  auto* pairs = static_cast<MorphFrame*>(AllocMem(n * sizeof(MorphFrame)));
  if (!header || !table || !pairs) {
    FreeMem(header);
    FreeMem(table);
    FreeMem(pairs);
    return nullptr;
  }
  *header = {0, {frames->a, frames->b}, table};
  *table = {int32_t(n), Fixed(int32_t(n) << 16), pairs};
  for (size_t f = 0; f < n; ++f) {
    const a_frame& frame = frames->frames[f];
    pairs[f].FirstShape = MorphEndSlot(c, frame.start_sub_shape, c.flags, mainSlot);
    pairs[f].SecondShape = MorphEndSlot(c, frame.end_sub_shape, 0, mainSlot);
  }
  return header;
}

// An external shape is named by its file. Otherwise the name is that of the first object using the
// shape, and only when that object has the placed-object flag; a null result leaves the shape
// unnamed.
const char* ShapeNameFor(Shape_Chunk* chunk) {
  if (auto* external = dynamic_cast<Shape_External_File_Chunk*>(chunk->FindChild("SHPEXTFL")))
    return external->GetExternalName();
  const ShapeUsers& users = chunk->ListUsingObjects();
  if (users.Count() == 0) return nullptr;
  const Object_Chunk* first = users.At(0);
  const Object_Header_Chunk* header = first ? first->GetHeader() : nullptr;
  return header && (header->flags & 0x400) ? first->record.name : nullptr;
}

}  // namespace

// Returns the shape's slot, the slot to show first and the morph data. If the main shape fails,
// both slots are -1 and AllocationFailed is set; a sub-shape that fails sets the flag too, but the
// main shape is still returned.
ShapeLoadResult load_lof_shape(LofHandle* handle, Shape_Chunk* chunk, int32_t flags, const ChunkVector* origin) {
  ShapeLoadResult result{-1, -1, nullptr};
  if (!chunk) return result;
  ShapeLoadContext c{handle, flags, 0, nullptr, origin};
  load_lof_external_shape_images(&c.imageCount, &c.imageTable, handle, chunk);
  // A prebuilt engine block holds the addresses of another program's
  // memory; the shape is built from its mesh instead.
  if (auto* pre = dynamic_cast<Shape_Preprocessed_Data_Chunk*>(chunk->FindChild("SHPPRPRO"))) pre->TakeData();
  int slot = ShapeList_AllocSlot();
  if (!CopyShapeDataToShapeHeader(handle, chunk->shape_data, &MainShapeList[slot], chunk, flags, c.imageCount,
                                  c.imageTable, slot, origin)) {
    ShapeList_FreeSlot(slot);
    AllocationFailed = 1;
  } else {
    shapeheader* main = MainShapeList[slot];
    AddName(main, ShapeNameFor(chunk), slot);
    // Has to be done before the morph frames are loaded, because their shapes take over this
    // shape's items.
    FinalisePolygonTypes(main);
    Keep(handle, slot);
    result = {slot, slot, nullptr};
    LoadAlternateTexturings(c, chunk, main);
    LoadFragments(c, chunk, main);
    // A negative flags value, that is one with the top bit set, loads the shape without its morph
    // frames.
    if (flags >= 0) {
      result.Morph = LoadMorphFrames(c, chunk, slot);
      // A morphing shape is first shown as the start of its first frame. Frame 0 exists, as an
      // empty frame list gives no morph data.
      if (result.Morph) result.FirstShapeIndex = result.Morph->FrameTable->Frames[0].FirstShape;
    }
  }
  // Only a table made for this shape is freed, since other shapes still use the handle's. It has
  // to wait until here because the sub-shapes read it as well.
  if (c.imageTable && (!handle || c.imageTable != handle->ImageIndexTable)) FreeMem(c.imageTable);
  return result;
}

// tables needs 3 entries and instructions 6. The shape points at the table entries and not at the
// arrays, so point and normal arrays can be swapped later without touching the instructions. The
// counts are copied, so a later change of NumPoints or NumItems must be made in the instructions
// too.
void SetShapeArrays(shapeheader* shape, Vector** tables, Vector* points, Vector* normals, Vector* vertexNormals,
                    PolygonItem** items, void** uvTables, ShapeInstruction* instructions, int32_t firstOpcode) {
  tables[0] = points;
  tables[1] = normals;
  tables[2] = vertexNormals;
  shape->Points = &tables[0];
  shape->Normals = &tables[1];
  shape->VertexNormals = &tables[2];
  shape->Items = items;
  shape->UVTables = uvTables;
  instructions[0] = {firstOpcode, shape->NumPoints, shape->Points};
  instructions[1] = {2, shape->NumItems, shape->Normals};
  instructions[2] = {1, shape->NumPoints, shape->Points};
  instructions[3] = {3, shape->NumPoints, shape->VertexNormals};
  instructions[4] = {4, shape->NumItems, shape->Items};
  // Ends the instruction list.
  instructions[5] = {7, 0, nullptr};
  shape->Instructions = instructions;
}

// Frees the inner blocks first, as each pointer is read from the block around it. The shapes that
// the frames name are not freed; their slots belong to the handle.
void FreeShapeMorphHeader(MorphHeader* morph) {
  if (!morph) return;
  if (morph->FrameTable) FreeMem(morph->FrameTable->Frames);
  FreeMem(morph->FrameTable);
  FreeMem(morph);
}

void unload_lof_shapes(LofHandle* handle) {
  if (!handle) return;
  // Takes the first index each time until none is left. The Remove at the end of the body is what
  // lets the loop finish.
  while (handle->ShapeIndices.Count() > 0) {
    int slot = handle->ShapeIndices.At(0);
    ShapeList_FreeSlot(slot);
    for (int i = 0; i < ShapeInMSLList.Count(); ++i) {
      ShapeInMSL* entry = ShapeInMSLList.At(i);
      if (entry->Index != slot) continue;
      // An entry still in the hash tables must leave them before it is deleted, or they would
      // point at freed memory.
      if (entry->InTables) entry->RemoveFromHashTables();
      ShapeInMSLList.Remove(entry);
      delete entry;
      // Stops at once, because removing the entry has changed the list being walked.
      break;
    }
    handle->ShapeIndices.Remove(slot);
  }
  FreeMem(LevelMapHeader.MemoryBlock);
  // Set to null so that unloading another handle does not free the same block again.
  LevelMapHeader.MemoryBlock = nullptr;
}
