#pragma once
// Shapes from LOF files into the main shape list.
#include <cstdint>

struct ChunkVector;
struct LofHandle;
struct MorphHeader;
class Shape_Chunk;

// The next main-shape-list slot the level loader fills (-1 before the
// list is set up) and the number of slots in use.
extern int MainShapeListFirstFree;
extern int MainShapeListUsed;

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
// Frees the main-shape-list slots of the handle with their names.
void unload_lof_shapes(LofHandle* handle);
