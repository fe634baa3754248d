#pragma once
// Polygon emission: the current-object state and the per-vertex arrays that
// classification, clipping and emission read.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;
struct ViewDescriptorBlock;
struct shapeheader;

constexpr int MaxShapePoints = 10000;

// Loaded for each object or model section before its polygons are drawn.
struct ShapePipelineObject {
  shapeheader* Shape;
  DisplayBlock* Block;
  ViewDescriptorBlock* Vdb;
  Vector* Points;  // object space
  void** UVTables;
  uint32_t* VertexColours;
  Vector* Normals;
  Vector* VertexNormals;  // or null
  Vector ViewerLocal;     // the viewer's position in the object's space
};
extern ShapePipelineObject CurrentObject;

// Indexed by the current shape's point number.
extern Vector TransformedVertices[MaxShapePoints];
extern uint8_t VertexOutcodes[MaxShapePoints];

// The vertex alpha of textured polygons in cheat mode 9 (64..192), set by every game frame.
extern int32_t CheatModeAlpha;
