#pragma once
// Particles: the particle record and the built-in table of particle kinds.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

// One particle. Saved byte for byte, so the layout is fixed.
struct Particle {
  int32_t ToDraw;    // 1 from the start of the frame's draw until drawn
  int32_t Kind;      // 0..38
  Fixed Lifetime;    // seconds left
  Vector Position;
  Vector Velocity;   // world units per second
  Vector Offset;     // by kind: a streak's other end, a swirl, a moving flag or an orientation
  uint32_t Colour;   // 0xAARRGGBB
  int32_t Size;
};
static_assert(sizeof(Particle) == 56);
static_assert(offsetof(Particle, Kind) == 4 && offsetof(Particle, Lifetime) == 8 && offsetof(Particle, Position) == 12 &&
              offsetof(Particle, Velocity) == 24 && offsetof(Particle, Offset) == 36 &&
              offsetof(Particle, Colour) == 48 && offsetof(Particle, Size) == 52);

constexpr int NumVisionModes = 6;

// ParticleDesc flags.
enum : uint8_t {
  ParticleDescFlag_Lit = 0x1,   // colour scaled by the light level at the particle
  ParticleDescFlag_Near = 0x2,  // drawn at the near plane over everything
  ParticleDescFlag_Far = 0x4,   // drawn at the far plane
};

// A row of the table of particle kinds.
struct ParticleDesc {
  Fixed U0, V0, U1, V1;  // texture rectangle in the effects image
  int32_t Size;
  int32_t Mode;  // TranslucencyMode; its low byte is also the draw group
  uint8_t Alpha;
  uint8_t Red[NumVisionModes];
  uint8_t Green[NumVisionModes];
  uint8_t Blue[NumVisionModes];
  uint8_t Flags;
};
static_assert(sizeof(ParticleDesc) == 44);

constexpr int NumParticleKinds = 39;
extern const ParticleDesc ParticleDescTable[NumParticleKinds];

// The number of particles of the blood kinds 0..3 alive.
extern int NumBloodParticles;

// Makes one particle; dropped when the pool is full, or for kinds 0..3
// when more than 500 of those live.
void Particle_Make(const Vector* position, const Vector* velocity, int kind);
// Fifteen sparks and a short light at the point, turned by the orientation.
void Particles_MakeSparkShower(const Matrix* orientation, const Vector* position);
// Five kind-11 sparks at the point, thrown out along the orientation's third row.
void Particles_MakeDecalSparks(const Matrix* orientation, const Vector* position);

// Level start and restart: empties the particle pool and the effects it resets with it.
void Particles_Reset();
// Save block 12.
void Particles_SaveBlock();
void Particles_LoadBlock(const uint8_t* block);
// Draws the particles of the frame that lie deeper than depth and are not
// drawn yet; the translucent list interleaves them.
void Particles_DrawBeyondDepth(int32_t depth);
