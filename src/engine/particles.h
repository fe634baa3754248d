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

constexpr int MaxParticles = 5000;
// Kinds 0..3 stop being made while more than this many of them live.
constexpr int MaxBloodParticles = 500;

// The pool, used from the front; an ended particle's place is taken by the last.
extern Particle Particles[MaxParticles];
extern int NumActiveParticles;
// The number of particles of the blood kinds 0..3 alive.
extern int NumBloodParticles;
// The water surface below the waterfall scene; kind 7 ends below it.
extern int32_t SceneWaterHeight;

// Makes one particle; dropped when the pool is full, for kinds 0..3 when more
// than 500 of those live, for the kinds that are only drawn directly (4, 5,
// 19, 25, 26, 28, 29) and for a kind outside 0..38.
void Particle_Make(const Vector* position, const Vector* velocity, int kind);

// The makers.
void Particles_MakeBurst(const Vector* p, int32_t spread, const Vector* q, int count, int kind);
void Particles_MakeSlowBurst(const Vector* p, const Vector* q, int count, int kind);
// A burst of 100 from a seed: seed 0 draws a new one (kind 30, reported to
// the other players); a received seed replays it as kind 36.
void Particles_MakeSeededBurst(const Vector* p, int32_t seed);
void Particles_MakeFlashBurst(const Vector* p, const Vector* q, int kind);
void Particles_MakeBlastFlash(const Vector* p);
struct DynBlock;
void Particles_MakeRandomPuff9(const DynBlock* block);
void Particles_MakeSegmentTrail8(const Vector* p, const Vector* q);
void Particles_MakeSegmentTrail9(const Vector* p, const Vector* q);
void Particles_MakePathTrail24(const DynBlock* block, int steps);
void Particles_MakePathTrail37(const DynBlock* block, int steps);
void Particles_MakeDecalSparks(const Matrix* orientation, const Vector* p);
void Particles_MakeImpactSparks(const Vector* velocity, const Vector* normal, const Vector* p);
// Fifteen sparks and a short light at the point, turned by the orientation.
void Particles_MakeSparkShower(const Matrix* orientation, const Vector* position);

int Particles_Capacity();
int Particles_Count();

// The effects pass, once per frame after the world is drawn.
void Particles_UpdateFrame();
// The effects drawing pass (run by Particles_UpdateFrame).
void Particles_DrawAll();
// Draws the particles of the frame that lie deeper than depth and are not
// drawn yet; the translucent list interleaves them.
void Particles_DrawBeyondDepth(int32_t depth);
// The mirror view of the start rooms of one level: the smoke and the
// explosion smoke reflected in the mirror plane, then the special effects of
// the blocks drawn this frame, reflected.
void Particles_DrawMirrored();
// The new colour of a particle: its kind's for the current vision mode.
uint32_t ParticleKind_Colour(int kind);

// Level start and restart: empties the particle pool and the effects it resets with it.
void Particles_Reset();
// Save block 12.
void Particles_SaveBlock();
void Particles_LoadBlock(const uint8_t* block);
