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

// The world decal ring: room for 1024, DecalRingCapacity of them in use.
constexpr int MaxDecals = 1024;
extern Decal DecalRing[MaxDecals];
extern int32_t DecalRingCount;  // at most the capacity
extern int32_t DecalRingNext;   // the slot the next decal takes

// Game code's decal: the crowding rule, then Decal_Place, then the network
// report of scorches and bullet holes.
void Decal_Add(int kind, const Vector* normal, const Vector* centre, int moduleIndex);
// Writes a decal into the ring (also a peer's decal). Only kinds 0..9 on a
// module of the current map are taken; 1 when placed, 0 when dropped.
int Decal_Place(int kind, const Vector* normal, const Vector* centre, int moduleIndex);
// Growth of the frame; the count is clamped to the capacity first.
void Decals_Grow();
// Empties the ring.
void Decals_Clear();
// The ring's decals, then the fixed decals.
void Decals_Draw();

// One dot of a laser sight: where it lies and the normal of its surface.
struct LaserDot {
  Vector Position;
  Vector Normal;
};
// The three dots of one sight as kind-7 decals in the viewer's module.
void LaserSight_DrawDots(const LaserDot dots[3]);

struct DisplayBlock;
struct HModelSection;
// A decal on a model section where a shot along direction struck point.
void SectionDecal_Add(const Vector* point, HModelSection* section, const Vector* direction);
// Every visible section's decals, recursively from section (null: from the
// root of the block's model).
void SectionDecals_Draw(DisplayBlock* block, HModelSection* section);

// Save block 13, the decal ring.
constexpr int DecalBlockType = 13;
constexpr int DecalBlockHeaderBytes = 12;
constexpr int DecalRecordBytes = 128;
void Decals_SaveBlock();
void Decals_LoadBlock(const uint8_t* block);

// The six detail settings, copied from the user profile.
struct DetailSettings {
  int32_t Decals;            // 0..3
  int32_t Glows;             // 0 or 1
  int32_t SectionDecals;     // 0 or 1
  int32_t ExplosionContact;  // 0 or 1
  int32_t Models;            // 0..3
  int32_t Effects;           // 0 or 1
};
extern DetailSettings DetailLevels;
// Sets the globals below from DetailLevels.
void DetailLevels_Apply();
// Every detail setting at its highest (lowest) value, applied.
void DetailLevels_SetMax();
void DetailLevels_SetMin();

// The detail settings' effects, at maximum detail until a profile applies its own.
extern int32_t DecalRingCapacity;        // world decals in use: 16, 128, 512 or 1024
extern uint32_t DetailFeatureBits;       // 0x1 effect collisions, 0x2 glows, 0x4 section decals, 0x8 explosion contact, 0x10 effects
extern Fixed ModelDetailFactor;          // model detail distance scale
extern int32_t EffectSizeThreshold;      // fire and glows smaller than this are not drawn
extern int32_t ExplosionSmokeCounts[2];  // large, small explosions

// The paintball decal editor: nothing switches its mode on, so these do nothing.
void Paintball_StoreDecal();
void Paintball_UndoDecal();
void Paintball_CycleKind();
void Paintball_CycleSubIndex();
void Paintball_Resize();
void Paintball_Rotate();
void Paintball_Randomise();
void Paintball_DrawPreview();
