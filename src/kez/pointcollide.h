#pragma once
// Particles and explosion points moving as points: their step against the
// level's polygons and the boxes of moving objects, and the wind of fans.
#include <cstdint>

#include "kez/damage.h"
#include "win95/fixed.h"

struct Particle;

// The built-in profile of kind-34 particles; kind 30 hurts with
// ParticleHitDamageProfile.
extern const DamageProfile ParticleKind34DamageProfile;

// One frame of the particle's movement; 1 on a hit. The normal is written
// only on a hit, the module index (-1 for an object or a moving door) on
// every hit. Gathers the polygons around the step itself.
int Dynamics_MoveParticle(Particle* particle, Vector* normal, int32_t* moduleIndex);
// The same over the polygons already in the collision buffer.
int Dynamics_MoveParticleGathered(Particle* particle, Vector* normal, int32_t* moduleIndex);
// The common body: mode 0 gathers, mode 1 reuses the buffer.
int Dynamics_ParticleMoveCollide(Particle* particle, Vector* normal, int32_t* moduleIndex, int mode);

// Adds the wind of every running fan near the point, divided by divisor.
void Dynamics_ApplyFanWindToPoint(const Vector* point, Vector* velocity, int32_t divisor);
