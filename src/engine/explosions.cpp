/*
 * Runs explosions as spheres of points held in a fixed ring of slots, and sets off the light,
 * smoke and debris that go with them. Explosion_Make fills a slot, the update pushes its points
 * outwards and runs its timer down, and the draw pass shows the result. A slot is active while its
 * timer is not 0, so nothing has to be freed. Saving writes the active slots only, and loading
 * puts them into the next slots of the ring.
 */
#include "engine/explosions.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/effect_blocks.h"
#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/primitives.h"
#include "kez/bh_debris.h"
#include "kez/collision.h"
#include "kez/gameflow_services.h"
#include "kez/pointcollide.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

VolExplosion VolExplosions[MaxVolExplosions];
int NextVolExplosion = 0;

namespace {

// 146 points of 32 bytes each (two vectors and two integers) make 4672, and the four closing
// integers make 4688.
constexpr int RecordBytes = 4688;
constexpr Fixed LongestTimer = 0xFFFF;

void Start(const Vector* p, int kind) {
  // The slot may still hold a running explosion, so every field has to be written here.
  VolExplosion* e = VolExplosion_Alloc();
  e->Collides = (kind == 0 || kind == 1) ? 1 : 0;
  for (int i = 0; i < SpherePoints; ++i) {
    e->Positions[i] = *p;
    e->Directions[i] = SphereVertices[i];
    e->Phases[i] = Random_Next() & 4095;
    e->Stopped[i] = 0;
  }
  e->NumMoving = SpherePoints;
  // Divided by 64 as a sine index, 0xFFFF starts at 1023, almost a quarter turn, and 0x8000 at
  // 512. Both run down to 0, so the timer only ever weakens the push.
  e->Timer = (kind == 0 || kind == 6) ? 0x8000 : LongestTimer;
  e->Set = 1;
}

// Smoke around the point, count particles of kind 31 within +-half per axis.
void Smoke(const Vector* p, int count, int32_t mask, int32_t half) {
  const Vector zero{};
  for (int i = 0; i < count; ++i) {
    // The mask must be one less than a power of two, and half its middle: 2047 and 1024 give
    // offsets of -1024 to 1023.
    const Vector at = {p->x + (Random_Next() & mask) - half, p->y + (Random_Next() & mask) - half,
                       p->z + (Random_Next() & mask) - half};
    Particle_Make(&at, &zero, 31);
  }
}

bool AtPlayer(const Vector* p) {
  return PlayerDisplayBlock && PlayerDisplayBlock->Position.x == p->x && PlayerDisplayBlock->Position.y == p->y &&
         PlayerDisplayBlock->Position.z == p->z;
}

bool HasDirection(const VolExplosion& e, int i) {
  const Vector& d = e.Directions[i];
  return d.x || d.y || d.z;
}

// ReadSlot must take the fields in this same order, and both must add up to RecordBytes.
void WriteSlot(SaveWriter& w, const VolExplosion& e) {
  for (const Vector* list : {e.Positions, e.Directions})
    for (int i = 0; i < SpherePoints; ++i) w.Vec(list[i]);
  for (const int32_t* list : {e.Phases, e.Stopped})
    for (int i = 0; i < SpherePoints; ++i) w.I32(list[i]);
  w.I32(e.Set);
  w.I32(e.NumMoving);
  w.I32(e.Timer);
  w.I32(e.Collides);
}

void ReadSlot(SaveReader& r, VolExplosion& e) {
  for (Vector* list : {e.Positions, e.Directions})
    for (int i = 0; i < SpherePoints; ++i) list[i] = r.Vec();
  for (int32_t* list : {e.Phases, e.Stopped})
    for (int i = 0; i < SpherePoints; ++i) list[i] = r.I32();
  e.Set = r.I32();
  e.NumMoving = r.I32();
  e.Timer = r.I32();
  e.Collides = r.I32();
}

}  // namespace

VolExplosion* VolExplosion_Alloc() {
  if (NextVolExplosion < 0 || NextVolExplosion >= MaxVolExplosions) NextVolExplosion = 0;
  VolExplosion* e = &VolExplosions[NextVolExplosion];
  NextVolExplosion = (NextVolExplosion + 1) % MaxVolExplosions;
  return e;
}

void Explosion_Make(const Vector* point, int kind) {
  if (!point) return;
  switch (kind) {
    case 0: case 1: case 6: case 7: {
      if (!FLOW(Module_FindContaining)(point, nullptr)) return;
      const bool large = kind == 1 || kind == 7;
      Start(point, kind);
      if (large) {
        const int pieces = (Random_Next() & 7) + 1;
        for (int i = 0; i < pieces; ++i) Explosion_MakeDebrisPiece(point, &SphereVertices[Random_Next() % SpherePoints]);
      }
      // This light also shakes the view, so an explosion exactly at the player's position brings
      // neither.
      if (!AtPlayer(point)) LightElement_New(point, 4);
      if (large)
        Smoke(point, ExplosionSmokeCounts[0], 2047, 1024);
      else
        Smoke(point, ExplosionSmokeCounts[1], 1023, 512);
      break;
    }
    case 2:
      Particles_MakeExplosionCloud(point, 0);
      break;
    case 5:
      Particles_MakeBlastFlash(point);
      break;
    default:
      break;
  }
}

void VolExplosion_Update(VolExplosion* e) {
  if (!e || e->Timer == 0 || !e->Set) return;
  const bool contact = e->Collides && (DetailFeatureBits & 0x8);
  // Fewer moving points make the rest faster; the push fades with the timer.
  const Fixed c = Fixed_Div(SpherePoints, e->NumMoving + 1);
  // With all 146 points moving, c is about 0.99 and the factor about 2; with 73 left, c is 146 /
  // 74 and the factor about 3. The added 1 keeps the division valid when none is left.
  const int32_t d = (int32_t)(((int64_t)(SineTable[(e->Timer / 64) & 4095] / 16) * ((int64_t)c + 65536)) >> 16);
  Vector steps[SpherePoints];
  for (int i = 0; i < SpherePoints; ++i) {
    if (!HasDirection(*e, i)) continue;
    // Each point's own phase makes its speed swing by up to a quarter about d, so the sphere
    // ripples.
    const int32_t u =
        d + (int32_t)(((int64_t)(SineTable[(e->Phases[i] + 4 * ElapsedTimeUnits) & 4095] / 4) * d) >> 16);
    steps[i] = {Fixed_Mul(e->Directions[i].x, u), Fixed_Mul(e->Directions[i].y, u), Fixed_Mul(e->Directions[i].z, u)};
  }
  if (contact) {
    // The box spans the start and the intended end of every point with a direction, so one gather
    // serves all the wall tests below.
    Vector lo = {INT32_MAX, INT32_MAX, INT32_MAX}, hi = {INT32_MIN, INT32_MIN, INT32_MIN};
    bool any = false;
    for (int i = 0; i < SpherePoints; ++i) {
      if (!HasDirection(*e, i)) continue;
      any = true;
      const Vector& p = e->Positions[i];
      const Vector q = {p.x + Fixed_Mul(steps[i].x, FrameTime), p.y + Fixed_Mul(steps[i].y, FrameTime),
                        p.z + Fixed_Mul(steps[i].z, FrameTime)};
      for (const Vector* v : {&p, &q}) {
        lo = {std::min(lo.x, v->x), std::min(lo.y, v->y), std::min(lo.z, v->z)};
        hi = {std::max(hi.x, v->x), std::max(hi.y, v->y), std::max(hi.z, v->z)};
      }
    }
    // The gather widens the box by 10.
    if (any) Dynamics_GatherPolygonsAlongSegment(&lo, &hi, 0);
  }
  for (int i = 0; i < SpherePoints; ++i) {
    if (!HasDirection(*e, i)) continue;
    if (contact) {
      Particle point{};
      point.Kind = 17;
      point.Position = e->Positions[i];
      point.Velocity = steps[i];
      Vector normal;
      int32_t module = 0;
      if (Dynamics_MoveParticleGathered(&point, &normal, &module)) {
        // It slides on along the wall: the part of its direction into the wall goes.
        Vector& dir = e->Directions[i];
        // With normal (0, 65536, 0) and direction (30000, -50000, 0), k is -50000: y becomes 0 and
        // x stays 30000.
        const Fixed k = Vector_Dot(&dir, &normal);
        dir.x -= Fixed_Mul(k, normal.x);
        dir.y -= Fixed_Mul(k, normal.y);
        dir.z -= Fixed_Mul(k, normal.z);
        // A sliding point can strike again in later frames; the flag takes it off NumMoving only
        // once.
        if (!e->Stopped[i]) {
          e->Stopped[i] = 1;
          --e->NumMoving;
        }
      }
      e->Positions[i] = point.Position;
    } else {
      e->Positions[i].x += Fixed_Mul(steps[i].x, FrameTime);
      e->Positions[i].y += Fixed_Mul(steps[i].y, FrameTime);
      e->Positions[i].z += Fixed_Mul(steps[i].z, FrameTime);
    }
  }
  // Clamped, since a timer below 0 would still count as active.
  e->Timer = std::max(0, e->Timer - FrameTime);
}

void Particles_MakeExplosionCloud(const Vector* point, int32_t seed) {
  if (!point) return;
  if (seed == 0) seed = Random_NextNonZero();
  // Seeding the second generator makes the same seed give the same cloud, as long as the draws
  // below keep their order.
  Random_Seed2((uint32_t)seed);
  if (!FLOW(Module_FindContaining)(point, nullptr)) return;
  for (int i = 0; i < 100; ++i) {
    const int32_t c = Random_Next2();
    const int32_t h = Random_Next2() & 0xFFFF;
    const double hf = h / 65536.0;
    // hf is the vertical part of a unit vector and r the horizontal rest: h of 0x8000 gives r of
    // about 0.866. The vertical speed is divided by 16 instead of 8, which flattens the cloud.
    const double r = std::sqrt(1.0 - hf * hf);
    const Vector v = {(int32_t)std::lround(CosineTable[c & 4095] * r / 8), -h / 16,
                      (int32_t)std::lround(SineTable[c & 4095] * r / 8)};
    Particle_Make(point, &v, 18);
  }
}

void VolExplosions_UpdateAll() {
  for (VolExplosion& e : VolExplosions) VolExplosion_Update(&e);
}

void VolExplosions_DrawAll() {
  for (const VolExplosion& e : VolExplosions)
    if (e.Timer != 0 && e.Set) VolExplosion_Draw(&e);
}

// VolExplosions_Save must pick its slots by this same test, or the record count would not match
// the records.
int VolExplosions_NumActive() {
  int n = 0;
  for (const VolExplosion& e : VolExplosions)
    if (e.Timer != 0) ++n;
  return n;
}

void VolExplosions_Reset() {
  for (VolExplosion& e : VolExplosions) e = VolExplosion{};
  NextVolExplosion = 0;
}

void VolExplosions_Save() {
  SaveWriter w(nullptr, 0);
  if (!EffectBlock_Begin(EffectBlock_Explosions, EffectBlockHeaderBytes, RecordBytes, VolExplosions_NumActive(), &w))
    return;
  for (const VolExplosion& e : VolExplosions)
    if (e.Timer != 0) WriteSlot(w, e);
}

void VolExplosions_Load(const uint8_t* block) {
  int32_t count = 0;
  SaveReader check = EffectBlock_Records(block, EffectBlockHeaderBytes, RecordBytes, &count);
  // Every record is checked before any slot changes: the timer indexes the
  // sine table through timer / 64, and the moving count divides.
  const SaveReader records = check;
  static VolExplosion slot;
  for (int32_t i = 0; i < count; ++i) {
    ReadSlot(check, slot);
    if (slot.Timer < 0 || slot.Timer > LongestTimer || slot.NumMoving < 0 || slot.NumMoving > SpherePoints) return;
  }
  if (count <= 0 || !check.Ok()) return;
  SaveReader r = records;
  // Loaded explosions join the ring at the current index and may overwrite running ones; of more
  // than ten records, the last ten remain.
  for (int32_t i = 0; i < count; ++i) ReadSlot(r, *VolExplosion_Alloc());
}
