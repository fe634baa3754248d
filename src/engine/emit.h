#pragma once
// Polygon emission: the current-object state and the per-vertex arrays that
// classification, clipping and emission read.
#include <cstdint>

#include "engine/clip.h"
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

// Loads the current-object state for a block drawn with a shape and bumps
// the vertex-light cache's stamp.
void ShapePipeline_SetupObject(DisplayBlock* block, shapeheader* shape, ViewDescriptorBlock* vdb);

// Emits every polygon of the current shape (its points already in
// TransformedVertices), lit with CurrentVertexLight.
void OutputShapePolygons(shapeheader* shape);
// Fill the input clip buffer for a textured polygon; answer its
// TranslucencyMode.
int SetupPolygonVertices_Textured(PolygonItem* item);
int SetupPolygonVertices_Cloaked(PolygonItem* item);
void OutputShapePolygons_Highlight(shapeheader* shape);
void OutputShapePolygons_ColourRamp(shapeheader* shape);

// Cloak value of the object being drawn cloaked: 81920 minus its cloak level.
extern Fixed CloakValue;
// The phase of the shimmer of cloaked shapes, Angle-like; 0 at start-up.
extern int32_t CloakShimmerPhase;
// The view-space centre of the object being drawn, recorded when it starts
// drawing (a model's sections keep their model's): the centre of the cloak
// shimmer and of the highlight pattern.
extern Vector ObjectViewCentre;

// Heat points captured for the model drawn in vision mode 3.
constexpr int MaxHeatPoints = 100;
extern Vector HeatPoints[MaxHeatPoints];
extern int NumHeatPoints;

// A clipped polygon kept for the effects pass, with its polygon's leading
// fields so that the emitter sees its texture.
struct TranslucentPolygon {
  ClipVertex Vertices[ClipBufferSize];
  int32_t Count;
  int32_t DeepestZ;  // the greatest z of its vertices, at least 0
  PolygonItem Item;
};
constexpr int MaxTranslucentPolygons = 1000;
extern int NumTranslucentPolygons;

void TranslucentList_Clear();
// Keeps a clipped polygon; when the list is full it is drawn at once.
void TranslucentList_Add(const PolygonItem* item, const ClipVertex* vertices, int count);
// Every kept polygon farthest first, the particles interleaved.
void TranslucentList_Draw();
