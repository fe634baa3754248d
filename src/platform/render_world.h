#pragma once
// The world emitters: clipped view-space polygons from the engine become
// batch triangles. The engine calls them through one table, so that tests
// can record what the engine emits; the table starts out holding the
// renderer's own emitters.

#include <cstdint>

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
