#pragma once
// Trails, ripples, rain and special-effect blocks.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;
struct DynBlock;
struct Module;

// A fading ribbon between an object's current and previous position. Saved
// byte for byte, so the layout is fixed.
struct TrailSegment {
  Vector Current;
  Vector Previous;
  Vector SideCurrent;   // Fixed unit vectors
  Vector SidePrevious;
  Fixed HalfWidthCurrent;  // its integer part is also the current end's alpha
  Fixed HalfWidthPrevious;
};
static_assert(sizeof(TrailSegment) == 56 && offsetof(TrailSegment, SideCurrent) == 24 &&
              offsetof(TrailSegment, HalfWidthCurrent) == 48 && offsetof(TrailSegment, HalfWidthPrevious) == 52);

constexpr int MaxTrailSegments = 500;
extern TrailSegment TrailSegments[MaxTrailSegments];
extern int NumTrailSegments;

// One segment behind a flying disc (each frame).
void TrailSegment_AddDiscTrail(const DynBlock* block);
// One trail segment behind a dynamics block (cheat mode 17).
void TrailSegment_AddFromDynamics(const DynBlock* block);
void TrailSegment_Draw(const TrailSegment* segment);
// The effects pass: the segments fade, the spent ones go, the rest are drawn.
void TrailSegments_Update();
// Every segment drawn as it is (the effects drawing pass).
void TrailSegments_DrawAll();
void TrailSegments_Clear();
// Save block 14.
void TrailSegments_Save();
void TrailSegments_Load(const uint8_t* block);

// A widening ring on a water surface.
struct Ripple {
  int32_t Active;
  int32_t X, Z;
  int32_t Amplitude;
  int32_t Radius;
  Fixed WaveFactor;  // 4090 / radius
};
constexpr int MaxRipples = 100;
extern Ripple Ripples[MaxRipples];
extern int NextRipple;

// Starts a ripple (amplitude 100, radius 200), overwriting the oldest.
void Ripple_Start(int32_t x, int32_t z);
// The effects pass: every ripple widens and fades.
void Ripples_Grow();
// The water surface's height offset at a point, -256..256.
int32_t Ripple_HeightAt(int32_t x, int32_t z);
// Objects crossing the water y inside the box: put out, flares float, ripples.
void Water_HandleObjectsInBox(int32_t minX, int32_t maxX, int32_t minZ, int32_t maxZ, int32_t waterY);
// The rain of two special scenes: drops keep the fields of a particle, the
// per-kind vector holding an outdoor drop's side vector.
struct Particle;
constexpr int MaxRainDrops = 1000;
extern Particle RainDrops[MaxRainDrops];
// The first n drops fall over the one outdoor area that has rain.
void Rain_UpdateOutdoor(int n);
// The first n drops fall inside the module's x and z extent from startY and
// splash on the water at waterY.
void Rain_UpdateInModule(const Module* module, int32_t waterY, int32_t startY, int n);
// Rain drops stopped and ripples still; from the particle reset.
void RainAndRipples_Reset();

// A display block's drawn effect.
struct SfxBlock {
  int32_t Kind;    // 1..6
  int32_t Toggle;  // bit 0 flips on every draw of kinds 2 and 6
};
constexpr int MaxSfxBlocks = 10;

// Level start and restart: puts the ten special-effect blocks on the free stack.
void Sfx_InitPool();
// A free block, or null (with a trace line) when none is left.
SfxBlock* Sfx_TakeBlock();
// A display block with a special-effect block of the kind, or null (the
// display block given back) when either is lacking.
DisplayBlock* Sfx_TakeWithDisplayBlock(int kind);
// Gives a special-effect block back to its pool; null is ignored.
void Sfx_ReturnBlock(SfxBlock* block);
int Sfx_NumFree();
void Sfx_Draw(DisplayBlock* block);
// A drawn block's effects each frame: fire while it burns, sparks of a corpse.
void Sfx_UpdateObject(DisplayBlock* block);
// Fire and smoke particles from a burning block.
void Sfx_BurningObject(DisplayBlock* block);
// The glows the effects pass draws on objects by their behaviour type.
void Sfx_DrawObjectGlows(DisplayBlock* block);
void Sfx_DrawMuzzleFlash(const Vector* position, const Vector* direction, int style);
void Sfx_DrawGlowTrail(const Vector* position, const Vector* direction);
void Sfx_DrawGlowTrailTinted(const Vector* position, const Vector* direction);
void Sfx_DrawFlashGlow(const Vector* position, const Vector* direction);

// The glow sprite of a light object, when it sees the camera.
void Light_DrawGlow(DisplayBlock* block);
struct LaserRecord {
  Vector First;
  Vector Second;
  int32_t Hit;
};
void LaserBeam_Draw(const LaserRecord* laser);

// Cheat mode 12: moves TimeScale toward a target set by the creatures and explosions in view.
void TimeScale_AutoSlowdown();
