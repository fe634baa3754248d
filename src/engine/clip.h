#pragma once
// Polygon classification and clipping: the vertex handed to the renderer
// and the two shape records as the engine reads them.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

// A vertex of the clip buffers and of every emitter's input.
struct ClipVertex {
  int32_t X;  // view space, positive to the right
  int32_t Y;  // positive down
  int32_t Z;  // depth, positive ahead
  int32_t U;  // texture coordinates in 16.16 texels
  int32_t V;
  uint8_t R, G, B, A;
  uint8_t SpecularR, SpecularG, SpecularB;
};
static_assert(sizeof(ClipVertex) == 28);

// Polygon types the engine draws.
enum : int32_t {
  PolygonType_Untextured = 19,  // colours per vertex
  PolygonType_Textured = 22,    // textured, lit per vertex
  PolygonType_TexturedAlt = 25,
};

// PolygonItem flags.
enum : int32_t {
  PolyFlag_Hidden = 0x1,
  PolyFlag_NotLit = 0x2,         // a fixed colour by vision mode
  PolyFlag_Translucent = 0x10,   // drawn later, farthest first
  PolyFlag_NoBackFace = 0x20,    // two-sided
  PolyFlag_HiddenSolid = 0x1000, // a hidden polygon that still stops rays and movers
  PolyFlag_TxAnim = 0x40000000,  // the texture table entry is a texture-animation header
};

// One polygon of a shape.
struct PolygonItem {
  int32_t PolyType;
  int32_t NormalOffset;  // index of the normal's first component (3 per normal)
  int32_t PolyFlags;
  int32_t Colour;        // textured: low 16 bits image index, high 16 bits texture table
  int32_t Vertices[5];   // three or four point indices, then -1
};
static_assert(sizeof(PolygonItem) == 36);

// shapeheader flags.
enum : int32_t {
  ShapeFlag_MarkBlock = 0x10,        // marks its display block (second flag word 8)
  ShapeFlag_NoBackFace = 0x400,      // no polygon is back-face tested; with 0x8000 a sprite
  ShapeFlag_VertexColours = 0x1000,  // lighting starts from the vertex colours
  ShapeFlag_FitSprite = 0x8000,      // with 0x400: frames fitted to their opaque texels
  ShapeFlag_SpriteViews = 0x10000,   // texture animation picks one of several views
  ShapeFlag_TxAnims = 0x40000,       // some polygons have animated textures
};

// One record of a shape's instruction list {opcode, count, data}. The first
// record {0, NumPoints, Points} is the transform record.
struct ShapeInstruction {
  int32_t Opcode;
  int32_t Count;
  void* Data;
};

// A shape's fragments: entries {shape index, count, x, y, z}, ended by an
// entry whose first two words are -1, and an optional sound record.
struct ShapeFragmentEntry {
  int32_t ShapeIndex;
  int32_t Count;
  int32_t X, Y, Z;
};
struct ShapeFragmentSound;
struct ShapeFragments {
  ShapeFragmentEntry* Entries;
  ShapeFragmentSound* Sound;
};

struct ShapeAnimHeader;

// One shape of the main shape list.
struct shapeheader {
  int32_t NumPoints;
  int32_t NumItems;
  int32_t Flags;
  Vector** Points;         // the current point array; shape animation switches it
  PolygonItem** Items;
  Vector** Normals;        // the current polygon normals, one per item
  Vector** VertexNormals;  // one per point, or null
  // Indexed by the high half of a textured polygon's colour word: whole-texel
  // u, v pairs, or (animated polygons) a TxAnimHeader.
  void** UVTables;
  char** TextureNames;  // null-ended, or null
  ShapeFragments* Fragments;
  uint32_t* VertexColours;  // 0x00RRGGBB per point, or null
  int32_t Radius;
  int32_t MaxX, MinX, MaxY, MinY, MaxZ, MinZ;
  ShapeInstruction* Instructions;
  ShapeAnimHeader* AnimSequences;
};

// The stored normal of a polygon of a shape.
inline const Vector* Shape_ItemNormal(const shapeheader* shape, const PolygonItem* item) {
  return &(*shape->Normals)[item->NormalOffset / 3];
}

// The number of vertex indices of a polygon (up to four, before the -1).
inline int PolygonItem_VertexCount(const PolygonItem* item) {
  int n = 0;
  while (n < 4 && item->Vertices[n] >= 0) ++n;
  return n;
}
