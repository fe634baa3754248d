#pragma once
// Shape names, fragment types and animation sequences.
#include <cstdint>

#include "win95/bytestring.h"

class Chunk;

// Sets up the fragment type a FRAGTYPE chunk names.
void load_lof_fragment_type(Chunk* fragmentType);
void FreeShapeFragmentTypes();

struct shapeheader;

// The name entry of one named shape of the main shape list.
struct ShapeInMSL {
  int32_t Index;  // main-shape-list index, or -1
  shapeheader* Shape;
  ByteString Name;
  int32_t InTables;  // 1 while the entry is in the three name tables
};

// The main-shape-list index of the loaded shape of that name (case
// ignored), or -1.
int get_shape_index_by_name(const char* name);
// Empties the three name tables and frees every name entry.
void ClearShapeNameTables();
