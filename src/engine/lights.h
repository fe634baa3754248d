#pragma once
// Lights and light elements.
#include <cstddef>
#include <cstdint>

#include "engine/dblocks.h"
#include "win95/fixed.h"

struct DisplayBlock;

// Scales the brightness of every dynamic light (65536 normally).
extern Fixed LightScale;

// A free-standing timed light at a world point.
struct LightElement {
  int32_t Kind;  // 1..9
  LightBlock Light;
  Fixed Lifetime;  // removed once 0 or below after its update
};
static_assert(sizeof(LightElement) == 68 && offsetof(LightElement, Light) == 4 &&
              offsetof(LightElement, Lifetime) == 64);

constexpr int MaxLightElements = 500;
// In use from the front; removal moves the last into the gap.
extern LightElement LightElements[MaxLightElements];
extern int NumLightElements;

// Added to the camera's orientation; kind-4 light elements set them.
extern Angle ViewShakeAngles[3];

// Object effect kinds of Light_AddObjectEffect.
enum : int {
  LightEffect_MuzzleFlash = 1,
  LightEffect_Fire12 = 2,
  LightEffect_Rocket = 3,
  LightEffect_Grenade = 4,
  LightEffect_Bolt = 7,
  LightEffect_Burning = 8,
};

// Removes every transient light (flag 8) from the display blocks; at the
// end of every drawn frame.
void Lights_RemoveTransient();

// Hangs a light of an object effect kind on a display block (nothing when
// the pool or the block's slots are full).
void Light_AddObjectEffect(DisplayBlock* block, int effectKind);
// Adds a light element of the kind at the point (at most 500).
void LightElement_New(const Vector* point, int kind);
// Once per frame from the player's view: every element's kind step, then
// the spent ones go.
void LightElements_Update();
// Level start and restart: no light elements.
void LightElements_Clear();
// Save block 16.
void LightElements_Save();
void LightElements_Load(const uint8_t* block);
