#pragma once
// Volumetric explosions.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

constexpr int SpherePoints = 146;

// One explosion slot: a sphere of points pushing out against the walls.
// Saved byte for byte, so the layout is fixed.
struct VolExplosion {
  Vector Positions[SpherePoints];   // world units
  Vector Directions[SpherePoints];  // Fixed unit vectors
  int32_t Phases[SpherePoints];     // 0..4095
  int32_t Stopped[SpherePoints];    // 1 once the point has struck a wall
  int32_t Set;                      // 1 once started
  int32_t NumMoving;                // points not yet stopped
  Fixed Timer;                      // seconds; active while not 0
  int32_t Collides;                 // 1 when the walls stop the points
};
static_assert(sizeof(VolExplosion) == 4688);
static_assert(offsetof(VolExplosion, Directions) == 1752 && offsetof(VolExplosion, Phases) == 3504 &&
              offsetof(VolExplosion, Stopped) == 4088 && offsetof(VolExplosion, Set) == 4672 &&
              offsetof(VolExplosion, NumMoving) == 4676 && offsetof(VolExplosion, Timer) == 4680 &&
              offsetof(VolExplosion, Collides) == 4684);

constexpr int MaxVolExplosions = 10;
extern VolExplosion VolExplosions[MaxVolExplosions];
// The slot the next explosion takes.
extern int NextVolExplosion;

// Shows an explosion of kind 0..7 at the point (kinds 3 and 4 show nothing).
void Explosion_Make(const Vector* point, int kind);
// The slot at the round-robin index, whatever it holds.
VolExplosion* VolExplosion_Alloc();
void VolExplosion_Update(VolExplosion* explosion);
// A hundred burning particles from a seed (0: a new one).
void Particles_MakeExplosionCloud(const Vector* point, int32_t seed);
// The effects pass: every active slot updated, and drawn.
void VolExplosions_UpdateAll();
void VolExplosions_DrawAll();
int VolExplosions_NumActive();
// Every slot inactive, the next slot 0.
void VolExplosions_Reset();
// Save block 15.
void VolExplosions_Save();
void VolExplosions_Load(const uint8_t* block);
