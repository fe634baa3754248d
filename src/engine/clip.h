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
struct loaded_sound;
// The sound of a breaking shape: distances in world units, the sample.
struct ShapeFragmentSound {
  int32_t NearDistance;
  int32_t FarDistance;
  int32_t Volume;
  int32_t Pitch;
  loaded_sound* Sound;
};
struct ShapeFragments {
  ShapeFragmentEntry* Entries;
  ShapeFragmentSound* Sound;
};

struct ShapeAnimHeader;
struct shapeheader;

// An entry of a shape's level-of-detail table: the shape to draw from the
// distance on, and whether the entry takes part in the distance search.
struct ShapeDetailEntry {
  shapeheader* Shape;
  int32_t Distance;
  int32_t Flag;
};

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
  ShapeDetailEntry* DetailTable;  // null, or NumDetailEntries entries, the full shape last
  int32_t NumDetailEntries;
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

// ---- classification and clipping --------------------------------------------------

struct Decal;
struct DisplayBlock;

// Outcode bits; a vertex inside every plane has all five.
enum : int32_t {
  Outcode_Near = 1,   // z > 3
  Outcode_PosX = 2,   // x <= z
  Outcode_NegX = 4,   // x >= -z
  Outcode_PosY = 8,   // y <= z
  Outcode_NegY = 16,  // y >= -z
  Outcode_Inside = 31,
};
// Classification answers.
enum : int { Clip_Reject = 0, Clip_Partly = 1, Clip_Inside = 2 };

constexpr int ClipBufferSize = 9;
// One polygon at a time: the input and output buffers share one count.
extern ClipVertex ClipInputBuffer[ClipBufferSize];
extern ClipVertex ClipOutputBuffer[ClipBufferSize];
extern int ClipVertexCount;

typedef int (*OutcodeFunction)(const Vector* v);
typedef void (*ShapeOutcodeFunction)();
typedef void (*ClipperFunction)();
typedef int (*SphereTestFunction)(const DisplayBlock* block);

// The installed set; SetFrustumClipMode fills it whole.
struct FrustumClipSet {
  OutcodeFunction Outcode;
  ShapeOutcodeFunction ShapeOutcodes;
  ClipperFunction NegX, PosY, NegY, PosX;
  ClipperFunction TexNegX, TexPosY, TexNegY, TexPosX;
  SphereTestFunction SpherePartlyInside;
  SphereTestFunction SphereInside;
};
extern FrustumClipSet FrustumClip;
// 1 the wide set, anything else the normal set.
void SetFrustumClipMode(int mode);

int ClipOutcode_Normal(const Vector* v);
int ClipOutcode_Wide(const Vector* v);
// The outcodes of the current shape's transformed points.
void ComputeVertexOutcodes();
void ComputeVertexOutcodesWide();

// Against the current object; sets the clip count to the vertex count.
int PolygonItem_Classify(const PolygonItem* item);
int ClipBuffer_ClassifyTriangle();
int ClipBuffer_ClassifyQuad();
// The same for count (at most 4) view-space points not yet in the buffer.
int ClipPoints_Classify(const Vector* points, int count);
// Not visible unless the decal's room is drawn this frame.
int Decal_ClassifyQuad(const Decal* decal);

// Input to output against z = 4.
void ClipPolygon_Near();
void ClipPolygonTex_Near();
// Side planes; see the chain below for which buffer each reads.
void ClipPolygon_NegX();
void ClipPolygon_PosY();
void ClipPolygon_NegY();
void ClipPolygon_PosX();
void ClipPolygonTex_NegX();
void ClipPolygonTex_PosY();
void ClipPolygonTex_NegY();
void ClipPolygonTex_PosX();
void ClipPolygonWide_NegX();
void ClipPolygonWide_PosY();
void ClipPolygonWide_NegY();
void ClipPolygonWide_PosX();
void ClipPolygonTexWide_NegX();
void ClipPolygonTexWide_PosY();
void ClipPolygonTexWide_NegY();
void ClipPolygonTexWide_PosX();

// Near, -x, +y, -y, +x through the installed set; 1 with the polygon in the
// output buffer, 0 when fewer than 3 vertices remain.
int ClipPolygon_Chain(bool textured);

int Frustum_SpherePartlyInside(const DisplayBlock* block);
int Frustum_SpherePartlyInsideWide(const DisplayBlock* block);
int Frustum_SphereInside(const DisplayBlock* block);
