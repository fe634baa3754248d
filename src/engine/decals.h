#pragma once
// Decals: the decal records and the built-in table of decal kinds.
#include <cstddef>
#include <cstdint>

#include "engine/particles.h"
#include "win95/fixed.h"

// DecalDesc flags.
enum : uint8_t {
  DecalDescFlag_Lit = 0x1,      // colour scaled by the light level at the decal
  DecalDescFlag_Enlarges = 0x2, // a quarter-size maximum; a crowded new decal enlarges a neighbour
};

// A row of the table of decal kinds.
struct DecalDesc {
  Fixed U0, V0, U1, V1;  // texture rectangle in the decal image
  int32_t MinSize;
  int32_t MaxSize;
  int32_t GrowthPerSecond;  // 0: a fixed size, the minimum
  int32_t NumVariants;
  Fixed VariantWidth;  // variant n: the rectangle moved right by n widths
  int32_t Mode;        // TranslucencyMode
  uint8_t Alpha;
  uint8_t Red[NumVisionModes];
  uint8_t Green[NumVisionModes];
  uint8_t Blue[NumVisionModes];
  uint8_t Flags;
};
static_assert(sizeof(DecalDesc) == 60);

constexpr int NumDecalKinds = 10;
extern const DecalDesc DecalDescTable[NumDecalKinds];

// An entry of the world decal ring. Saved byte for byte.
struct Decal {
  int32_t Kind;
  Vector Corners[4];     // world
  Vector Directions[4];  // Fixed unit vectors in the surface plane (growing decals)
  Vector Centre;
  int32_t ModuleIndex;
  int32_t Size;
  int32_t MaxSize;
  Fixed VariantOffset;   // added to u
};
static_assert(sizeof(Decal) == 128);
static_assert(offsetof(Decal, Corners) == 4 && offsetof(Decal, Directions) == 52 && offsetof(Decal, Centre) == 100 &&
              offsetof(Decal, ModuleIndex) == 112 && offsetof(Decal, Size) == 116 &&
              offsetof(Decal, MaxSize) == 120 && offsetof(Decal, VariantOffset) == 124);

// A decal that comes with the level file.
struct FixedDecal {
  int32_t Kind;
  Vector Corners[4];
  int32_t ModuleIndex;
  Fixed VariantOffset;
};
static_assert(sizeof(FixedDecal) == 60);

// The level's fixed decals: the next free slot and the number in use move together.
constexpr int MaxFixedDecals = 1024;
extern FixedDecal FixedDecals[MaxFixedDecals];
extern int32_t FixedDecalsNextFree;
extern int32_t NumFixedDecals;

// A decal on a model section, in the section's own space.
struct SectionDecal {
  int32_t Kind;
  Vector Corners[4];
  Vector Centre;
};
static_assert(sizeof(SectionDecal) == 64);

// Save block 13, the decal ring.
void Decals_SaveBlock();
void Decals_LoadBlock(const uint8_t* block);
// Every detail setting at its highest value, applied.
void DetailLevels_SetMax();

// The detail settings' effects, at maximum detail until a profile applies its own.
extern int32_t DecalRingCapacity;        // world decals in use: 16, 128, 512 or 1024
extern uint32_t DetailFeatureBits;       // 0x1 effect collisions, 0x2 glows, 0x4 section decals, 0x8 explosion contact, 0x10 effects
extern Fixed ModelDetailFactor;          // model detail distance scale
extern int32_t EffectSizeThreshold;      // fire and glows smaller than this are not drawn
extern int32_t ExplosionSmokeCounts[2];  // large, small explosions

struct DisplayBlock;
struct HModelSection;
// A decal of the kind on a surface, from game code (particles, hits).
void Decal_Add(int kind, const Vector* normal, const Vector* centre, int32_t moduleIndex);
// The effects pass: growing decals grow.
void Decals_Grow();
// The effects pass: every decal drawn.
void Decals_Draw();
// Particle reset: no decals.
void Decals_Clear();
// The decals of a model's sections, from the section root (null: the block's own).
void SectionDecals_Draw(DisplayBlock* block, HModelSection* section);
