#pragma once
// The world emitters: clipped view-space polygons from the engine become
// batch triangles. The engine calls them through one table, so that tests
// can record what the engine emits; the table starts out holding the
// renderer's own emitters.

#include <cstdint>

#include "win95/fixed.h"

struct ClipVertex;
struct Decal;
struct Particle;
struct PolygonItem;

// Each emitter takes the polygon (its item, particle or decal), its count
// clipped vertices (3..9) and its TranslucencyMode.
#define KEZ_WORLD_EMITTERS(X)                                                                         \
  X(Render_GouraudTexturedPolygon, (const PolygonItem* item, const ClipVertex* vertices, int count, int mode)) \
  X(Render_GouraudPolygon, (const PolygonItem* item, const ClipVertex* vertices, int count, int mode))         \
  X(Render_CloakedPolygon, (const PolygonItem* item, const ClipVertex* vertices, int count, int mode))         \
  X(Render_FlatColourPolygon, (const PolygonItem* item, const ClipVertex* vertices, int count, int mode))      \
  X(Render_SkyPolygon, (const PolygonItem* item, const ClipVertex* vertices, int count, int mode))             \
  X(Render_ParticlePolygon, (const Particle* particle, const ClipVertex* vertices, int count, int mode))       \
  X(Render_DecalPolygon, (const Decal* decal, const ClipVertex* vertices, int count, int mode))               \
  X(Render_DecalOffsetOn, ())                                                                                   \
  X(Render_DecalOffsetOff, ())

#define KEZ_WORLD_EMITTER_DECLARE(name, params) void name params;
KEZ_WORLD_EMITTERS(KEZ_WORLD_EMITTER_DECLARE)
#undef KEZ_WORLD_EMITTER_DECLARE

#define KEZ_WORLD_EMITTER_FIELD(name, params) void(*name) params;
struct WorldEmitters {
  KEZ_WORLD_EMITTERS(KEZ_WORLD_EMITTER_FIELD)
};
#undef KEZ_WORLD_EMITTER_FIELD

// The table the engine emits through.
extern WorldEmitters RenderWorld;

// Puts the renderer's own emitters back into the table.
void RenderWorld_ResetEmitters();

struct RenderTexture;

// Added to view depth in the depth mapping; 1517128 at start, 0 once the
// player's view has run.
extern int32_t ViewDepthOffset;
// The texture of the last textured world polygon, reused by image index 0.
extern RenderTexture* RememberedWorldTexture;

// The frame's colour clear, or the sky or stars; once per view.
void Render_ClearBackground();

struct Module;
// The water surface of the levels that have one, drawn after its room.
void Render_SpecialWaterModule(Module* module);

struct Particle;
struct Vector;
// One rain-drop streak: a thin triangle from the point to the drop's
// position widened by its side vector; nothing when the point lies outside
// the view pyramid.
void Render_RainStreak(const Particle* drop, const Vector* point);

// The renderer's own 16 x 16 mesh, filled by the rope and the water grids
// and drawn by Render_GridMesh: 256 vertices, row-major, 16 a row.
constexpr int GridSide = 16;
constexpr int GridPoints = GridSide * GridSide;
constexpr int GridTriangles = 2 * (GridSide - 1) * (GridSide - 1);
struct GridMeshState {
  Vector Positions[GridPoints];  // view space
  uint32_t Colours[GridPoints];  // 0xAARRGGBB
  int32_t U[GridPoints], V[GridPoints];
  float UScale, VScale;  // times the texel coordinates
  int32_t OriginX, OriginZ;  // of the water grid being built
  int32_t SpanX, SpanZ;
  // Chosen by the builder.
  RenderTexture* Texture;
  int Mode;
};
extern GridMeshState GridMesh;

// Draws the grid mesh as 256 vertices and 450 triangles; a point at or
// behind the eye is pulled to z = 1.
void Render_GridMesh();

struct Matrix;
// The grappling rope's points, from the start to the hook.
constexpr int RopePoints = 46;
// The rope as three glowing tubes of 16 rings through its points.
void Render_RopeTube(const Vector* rope, const Matrix* orientation);
// One water grid over the current cell spans from the corner (x, z) at
// height y, rippled.
void Render_WaterGrid(int32_t x, int32_t y, int32_t z);
// The waterfalls, pools, rain and mirror of the levels that have them, by
// the rooms drawn this frame; from the effects drawing pass.
void Render_LevelSpecialScenes();
