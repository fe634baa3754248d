/*
 * Moves a particle as a point for one frame, stops it short of the nearest polygon and deflects
 * it, then harms moving objects whose boxes the step crossed. Both public movers end in one common
 * body, which either fills the shared collision buffer around the step or relies on the caller
 * having filled it. The particle's kind decides what damage or fire an object receives. The fan
 * wind stands apart from this and changes only the velocity handed in.
 */
#include "kez/pointcollide.h"

#include <algorithm>

#include "engine/decals.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "kez/bh_hazard.h"
#include "npc/npc_access.h"
#include "kez/collision.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"

// A polygon hit applies this at ONE_FIXED, while a box overlap scales it by the particle's
// Lifetime.
const DamageProfile ParticleKind34DamageProfile = {{0, 0, 0, 0, 1, 0}, Effect_Bleeds, -1};

namespace {

// Points stop this far short of what they hit.
constexpr int32_t StopShort = 10;
// Fire raises a small burn per frame of contact (about 0.0025).
constexpr Fixed FireMultiplier = 163;
constexpr Fixed PlayerBurnTime = 20 * ONE_FIXED;
constexpr int32_t FanReach = 0x4000;

enum : int32_t { BehaviourPlayer = 1, BehaviourOzrak = 4, BehaviourMarine = 9, BehaviourGhost = 40, BehaviourFan = 55 };
enum : int32_t { AmmoFlamethrower = 3, AmmoHotFragment = 26 };

// The clamp keeps the index within four difficulty profiles; ammoId is not checked, so pass a
// valid template number.
const DamageProfile* AmmoProfile(int ammoId) {
  return &AmmoTemplates[ammoId].Profiles[std::clamp(Kez.Difficulty, 0, 3)];
}

void Hurt(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, const Vector* direction) {
  FLOW(Damage_ToObject)(sb, profile, multiplier, direction);
}

// A ghost whose DataPtr is null also gives null, and callers then treat it like an ordinary
// object.
NetGhostData* GhostData(StrategyBlock* sb) {
  return sb->BehaviourType == BehaviourGhost ? static_cast<NetGhostData*>(sb->DataPtr) : nullptr;
}

// Network team play spares friends from the flamethrower.
bool SparedByTeam(StrategyBlock* sb, bool isPlayer, int kind) {
  // Only kind 13 can be spared; kinds 18 and 38 go on to the fire code even between friends.
  if (!Kez.NetworkMode || kind != 13 || !NetGame.NoTeamDamage) return false;
  const int32_t type = NetGame.GameType;
  // Type 1 spares marines alone, type 4 Vorraks as well; the local player's species 0 and 1 follow
  // the same split.
  if (type != 1 && type != 4) return false;
  if (const NetGhostData* ghost = GhostData(sb)) {
    if (ghost->Kind == GhostKind_Marine) return true;
    if (ghost->Kind == GhostKind_Vorrak && type == 4) return true;
  }
  if (isPlayer && Kez.PlayerSpecies == 0) return true;
  if (isPlayer && Kez.PlayerSpecies == 1 && type == 4) return true;
  return false;
}

void SetOnFire(StrategyBlock* sb, bool isPlayer, int kind) {
  if (SparedByTeam(sb, isPlayer, kind)) return;
  if (Kez.NetworkMode) {
    IgniterDPID = 0;
    Npc_SetBurnOriginator(sb, kind == 13 ? LocalDPID : 0);
  }
  // A ghost takes no damage here: kind 13 contacts are counted as pending, and kinds 18 and 38
  // leave its data alone.
  if (NetGhostData* ghost = GhostData(sb)) {
    if (kind == 13) {
      ++ghost->PendingBurnDamage;
      ghost->Flags |= GhostFlag_Burning;
    }
    return;
  }
  Hurt(sb, AmmoProfile(AmmoFlamethrower), FireMultiplier, nullptr);
  sb->Damage.Status |= 1;  // burning
  // Each contact sets the timer back to its full value; contacts do not add up.
  if (isPlayer && sb->DataPtr) static_cast<PlayerStatus*>(sb->DataPtr)->BurnTimer = PlayerBurnTime;
}

void AffectObject(Particle* particle, StrategyBlock* sb, StrategyBlock* player) {
  const bool isPlayer = sb == player;
  switch (particle->Kind) {
    case 1:
      // FrameTime as the multiplier ties the damage to the length of contact, not to the number of
      // frames.
      if (isPlayer || sb->BehaviourType == BehaviourMarine) Hurt(sb, AmmoProfile(AmmoHotFragment), FrameTime, nullptr);
      break;
    case 13:
    case 18:
    case 38:
      if (isPlayer || sb->DisplayPtr->HModel) SetOnFire(sb, isPlayer, particle->Kind);
      break;
    case 30:
      if (NetGhostData* ghost = GhostData(sb))
        ++ghost->PendingHitDamage;
      else
        Hurt(sb, &ParticleHitDamageProfile, ONE_FIXED, &particle->Velocity);
      break;
    case 34: Hurt(sb, &ParticleKind34DamageProfile, particle->Lifetime, &particle->Velocity); break;
    default: break;
  }
}

// Objects of this frame's mover list whose box the step's box overlaps strictly.
void AffectMovers(Particle* particle, const Vector& from) {
  // The position has already moved, so the box spans the distance really covered. A flat box still
  // works: with both x values 50 and a mover from 40 to 60, 50 < 60 and 40 < 50 both hold.
  const Vector& to = particle->Position;
  const int32_t minX = std::min(from.x, to.x), maxX = std::max(from.x, to.x);
  const int32_t minY = std::min(from.y, to.y), maxY = std::max(from.y, to.y);
  const int32_t minZ = std::min(from.z, to.z), maxZ = std::max(from.z, to.z);
  StrategyBlock* player = Dynamics_PlayerObject();
  for (int i = NumDynamicsMovers - 1; i >= 0; --i) {
    StrategyBlock* sb = DynamicsMovers[i];
    if (!sb || !sb->DisplayPtr || !sb->DynPtr) continue;
    const Vector& hi = sb->DynPtr->Corners[0];
    const Vector& lo = sb->DynPtr->Corners[7];
    if (minX < hi.x && lo.x < maxX && minY < hi.y && lo.y < maxY && minZ < hi.z && lo.z < maxZ)
      AffectObject(particle, sb, player);
  }
}

void GatherAroundStep(const Particle* particle, const Vector& step) {
  const Vector& p = particle->Position;
  int32_t lo[3] = {p.x - StopShort, p.y - StopShort, p.z - StopShort};
  int32_t hi[3] = {p.x + StopShort, p.y + StopShort, p.z + StopShort};
  const int32_t s[3] = {step.x, step.y, step.z};
  // Only the side the step heads for grows: x 100 with a step of -50 gives 40 to 110.
  for (int axis = 0; axis < 3; ++axis) (s[axis] < 0 ? lo[axis] : hi[axis]) += s[axis];
  Dynamics_GatherBoxPolygons(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

}  // namespace

int Dynamics_MoveParticle(Particle* particle, Vector* normal, int32_t* moduleIndex) {
  return Dynamics_ParticleMoveCollide(particle, normal, moduleIndex, 0);
}

// The caller's buffer must cover the whole step, since a polygon missing from it stops nothing.
int Dynamics_MoveParticleGathered(Particle* particle, Vector* normal, int32_t* moduleIndex) {
  return Dynamics_ParticleMoveCollide(particle, normal, moduleIndex, 1);
}

int Dynamics_ParticleMoveCollide(Particle* particle, Vector* normal, int32_t* moduleIndex, int mode) {
  Vector& velocity = particle->Velocity;
  const Vector step = {Fixed_Mul(velocity.x, FrameTime), Fixed_Mul(velocity.y, FrameTime),
                       Fixed_Mul(velocity.z, FrameTime)};
  // Starts as the step's length and later shrinks to the nearest hit. A step under 10 units ends
  // here, with position, velocity and outputs untouched.
  int32_t reach = Vector_Length(&step);
  if (reach < StopShort) return 0;

  Vector direction = velocity;
  Vector_NormaliseFixed(&direction);

  if (mode == 0) {
    // With the detail bit off, kinds 0 to 2 get an empty buffer and cross the level's polygons,
    // though movers are still tested.
    if (!(DetailFeatureBits & 0x1) && particle->Kind >= 0 && particle->Kind <= 2)
      NumCollisionPolygons = 0;
    else
      GatherAroundStep(particle, step);
  }

  MoveDirection = direction;
  int hit = 0;
  const DisplayBlock* room = nullptr;
  for (int i = 0; i < NumCollisionPolygons; ++i) {
    const CollisionPolygon* polygon = &CollisionBuffer[i];
    // Passing the shrinking reach as the limit leaves the nearest polygon as the last one
    // accepted. With crossings at 60 and then 40 on a step of 100, reach goes 100, 60, 40 and the
    // point moves 30.
    const int32_t t = Dynamics_PointPolygonCrossing(&particle->Position, polygon, reach);
    if (t < 0) continue;
    *normal = polygon->Normal;
    hit = 1;
    reach = t;
    const DisplayBlock* source = polygon->Source;
    if (source && source->OwnerModule) {
      *moduleIndex = source->OwnerModule->Index;
      room = source;
      continue;
    }
    *moduleIndex = -1;
    room = nullptr;
    StrategyBlock* sb = source ? source->Strategy : nullptr;
    if (!sb) continue;
    if (particle->Kind == 30) Hurt(sb, &ParticleHitDamageProfile, ONE_FIXED, &velocity);
    if (particle->Kind == 34) Hurt(sb, &ParticleKind34DamageProfile, ONE_FIXED, &velocity);
  }

  const Vector from = particle->Position;
  if (reach > StopShort) {
    const int32_t move = reach - StopShort;
    particle->Position.x += Fixed_Mul(direction.x, move);
    particle->Position.y += Fixed_Mul(direction.y, move);
    particle->Position.z += Fixed_Mul(direction.z, move);
  }

  // Takes out the part of the velocity along the normal and gives the rest half the old speed.
  // Velocity (3000, 4000, 0) against normal (0, -1, 0) leaves (3000, 0, 0), and the old speed of
  // 5000 makes it (2500, 0, 0). A head-on hit leaves zero, which must not be normalised.
  if (hit) {
    const Fixed k = Vector_Dot(normal, &velocity);
    const int32_t speed = Vector_Length(&velocity);
    velocity.x -= Fixed_Mul(normal->x, k);
    velocity.y -= Fixed_Mul(normal->y, k);
    velocity.z -= Fixed_Mul(normal->z, k);
    if (velocity.x || velocity.y || velocity.z) {
      Vector_NormaliseFixed(&velocity);
      velocity = {Fixed_Mul(velocity.x, speed / 2), Fixed_Mul(velocity.y, speed / 2), Fixed_Mul(velocity.z, speed / 2)};
    }
  }

  // Runs after the move, hit or not, so the tested box ends where the point stopped and not at the
  // full step.
  AffectMovers(particle, from);

  // A moving door's room is no place for a decal.
  if (hit && *moduleIndex != -1 && room && room->Strategy && room->Morph) *moduleIndex = -1;
  return hit;
}

void Dynamics_ApplyFanWindToPoint(const Vector* point, Vector* velocity, int32_t divisor) {
  if (divisor == 0) return;
  for (int i = 0; i < NumActiveDisplayBlocks; ++i) {
    const DisplayBlock* block = ActiveDisplayBlocks[i];
    const StrategyBlock* fan = block ? block->Strategy : nullptr;
    if (!fan || fan->BehaviourType != BehaviourFan || !fan->DataPtr) continue;
    const FanStatus* status = static_cast<const FanStatus*>(fan->DataPtr);
    if (status->Force == 0) continue;
    Vector toPoint;
    Vector_Sub(&block->Position, point, &toPoint);
    const int32_t d = Vector_ApproxLength(&toPoint);
    if (d > FanReach) continue;
    // Against a unit blow direction the cross product's length is the point's distance from the
    // fan's axis, so this keeps points within the radius plus 200.
    if (Vector_CrossMagnitude(&toPoint, &status->BlowDirection) > block->Radius + 200) continue;
    // The force times the closeness overflows 32 bits.
    const int64_t push = ((int64_t)status->Force * ((int64_t)(FanReach - d) << 12)) >> 16;
    // The push falls linearly with distance: 1024 times Force at the fan, 512 times at 0x2000, 0
    // at FanReach. The clamp comes before the narrowing to 32 bits, which could otherwise wrap.
    const int64_t h = ((push * FrameTime) >> 16) / divisor;
    const int32_t amount = (int32_t)std::clamp<int64_t>(h, INT32_MIN, INT32_MAX);
    velocity->x += Fixed_Mul(status->BlowDirection.x, amount);
    velocity->y += Fixed_Mul(status->BlowDirection.y, amount);
    velocity->z += Fixed_Mul(status->BlowDirection.z, amount);
  }
}
