#pragma once
// Shapes from LOF files into the main shape list.
#include <cstdint>

struct ChunkVector;
struct LofHandle;
struct MorphHeader;
struct ShapeData;
struct ShapeInstruction;
struct PolygonItem;
struct Vector;
struct shapeheader;
class Chunk_With_Children;
class Shape_Chunk;
class Shape_Merge_Data_Chunk;

// One past the highest slot in use (its slot is always null) and where the
// search for a free slot starts (-1 until the list is set up).
extern int MainShapeListFirstFree;
extern int MainShapeListUsed;
// A freed slot holds this record's address until it is taken again.
extern shapeheader FreeShapeSlotMarker;

int ShapeList_AllocSlot();
void ShapeList_FreeSlot(int slot);

// What one shape load made: the first shape index (the first morph frame's
// shape when the shape morphs), the slot of the shape itself and its morph
// header or null; -1 slots when nothing was loaded.
struct ShapeLoadResult {
  int32_t FirstShapeIndex;
  int32_t MainShapeIndex;
  MorphHeader* Morph;
};

// Loads one shape chunk of the handle's file (flags: the copy's flag word,
// negative to suppress morphing; origin, when given, the object the copy is
// placed at).
ShapeLoadResult load_lof_shape(LofHandle* handle, Shape_Chunk* shape, int32_t flags, const ChunkVector* origin);
// Hangs a shape's arrays on it through its three one-entry tables, and
// fills its six-record instruction list; firstOpcode opens the list (0, or
// 14 for a sprite).
void SetShapeArrays(shapeheader* shape, Vector** tables, Vector* points, Vector* normals, Vector* vertexNormals,
                    PolygonItem** items, void** uvTables, ShapeInstruction* instructions, int32_t firstOpcode);
// Frees a morph header of a shape load with its frame table.
void FreeShapeMorphHeader(MorphHeader* morph);
// Frees the main-shape-list slots of the handle with their names.
void unload_lof_shapes(LofHandle* handle);

// Builds one shapeheader from data (the mesh of chunk, a ULVSHAPE or
// SUBSHAPE) into *slot. Texture numbers index imageTable (imageCount + 1
// entries, or null for none). Answers 1, or 0 when the level pool refuses.
int CopyShapeDataToShapeHeader(LofHandle* handle, const ShapeData& data, shapeheader** slot,
                               Chunk_With_Children* chunk, int32_t flags, int imageCount, const int32_t* imageTable,
                               int slotIndex, const ChunkVector* origin);
// Rewrites data with the triangle pairs of the merge chunk joined into quads.
void MergeShapePolygons(ShapeData& data, const Shape_Merge_Data_Chunk* merge);
// The image count and table a shape's texture numbers index: the handle's,
// or one made for an external-file shape (AllocMem; the caller frees a
// table that is not the handle's).
void load_lof_external_shape_images(int* imageCount, int32_t** imageTable, LofHandle* handle, Shape_Chunk* shape);
