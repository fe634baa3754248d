#pragma once
// Shape names, fragment types and animation sequences.
#include <cstdint>

#include "win95/bytestring.h"
#include "win95/list_template.h"

class Chunk;
class Chunk_With_Children;
class Shape_Merge_Data_Chunk;
struct shapeheader;
struct ShapeFragments;

// The name entry of a named shape in the main shape list.
struct ShapeInMSL {
  // Fills the entry and enters it into the three name tables; the caller
  // appends it to ShapeInMSLList.
  ShapeInMSL(shapeheader* shape, const char* name, int32_t index);
  void AddToHashTables();
  void RemoveFromHashTables();

  int32_t Index;  // main-shape-list index, or -1
  shapeheader* Shape;
  ByteString Name;
  int32_t InTables = 0;
};

// The first entry of the name's bucket whose name equals it ignoring case, or null.
ShapeInMSL* FindShapeInMSLByName(const char* name);
// The main-shape-list index of the named shape, or -1.
int get_shape_index_by_name(const char* name);
// Empties the three name tables and frees every name entry.
void ClearShapeNameTables();

// Shapes that break into the same kind of pieces share one fragment table.
struct Shape_Fragment_Type {
  explicit Shape_Fragment_Type(const char* name);
  void AddShape(shapeheader* shape);
  void Setup(Chunk_With_Children* fragmentType);

  ByteString Name;
  List<shapeheader*> Shapes;
  ShapeFragments* Table = nullptr;
};

class Fragment_Type_Sound_Chunk;
struct ShapeFragmentSound;
// The sound record of a FRGSOUND chunk (level pool), or null.
ShapeFragmentSound* MakeFragmentSound(const Fragment_Type_Sound_Chunk* chunk);

void AddShapeToFragmentType(shapeheader* shape, const char* typeName);
// Sets up the fragment type a FRAGTYPE chunk names.
void load_lof_fragment_type(Chunk* fragmentType);
void FreeShapeFragmentTypes();

// The vertex-animation sequences of a shape from its ANIMSEQU children.
void load_lof_anim_sequences(Chunk_With_Children* shapeChunk, shapeheader* shape, Shape_Merge_Data_Chunk* merge);
// The item number each chunk polygon has after merging (a merged pair's
// partner shares the first's number); identity without merge data.
void NumberMergedPolygons(Chunk_With_Children* shapeChunk, const shapeheader* shape, Shape_Merge_Data_Chunk* merge,
                          int32_t* numbers, int count);
// The valid mutual partner of each polygon (-1 for none or a bad one).
void MergePartners(const Shape_Merge_Data_Chunk* merge, int count, int32_t* partners);
