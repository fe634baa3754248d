// The queen's controller: her manoeuvres (engaging the player, fetching,
// carrying and throwing her objects, reconsidering, climbing out of the
// airlock), her swipes, and what she runs into.
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_inanimate.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/hmodel_draw.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/dynamics.h"
#include "kez/win95/levelnames.h"
#include "npc/bh_queen.h"
#include "npc/npc_common.h"
#include "npc/npc_vectors.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/random.h"

using npc_vec::Row;

namespace {

constexpr int QueenAmmo = 33;
// Time for which a landed swipe or thrown object is remembered. Queen_Update counts it down, and
// she may taunt if the player ends up far off while it runs.
constexpr Fixed StrikeCooldownTime = ONE_FIXED / 2;
constexpr int32_t CarriedFlag = DynFlag_SceneryOnly;  // held in the queen's hand
constexpr int32_t ThrowSpeed = 60000;

// The voices of her thrown objects' first contacts.
int32_t ObjectSounds[QueenMaxObjects] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Gives null for a null block or one of another behaviour, so a caller can test the one pointer
// before using her state.
QueenStatus* StatusOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 5 ? static_cast<QueenStatus*>(sb->DataPtr) : nullptr;
}

// A block marked for destruction can still be reached through a stored pointer, so the flags are
// tested as well as the pointer.
bool Exists(const StrategyBlock* sb) {
  return sb && sb->BehaviourType != 0 && !(sb->ObjectFlags & (ObFlag_DestroyAtFrameEnd | ObFlag_DestroyedName));
}

const DamageProfile* Ammo33() { return &AmmoTemplates[QueenAmmo].Profiles[Kez.Difficulty & 3]; }

bool IsQueenObject(const StrategyBlock* sb) {
  for (int i = 0; i < QueenLevel.ObjectCount; ++i)
    if (QueenLevel.Objects[i] == sb) return true;
  return false;
}

// ObjectIndex is set when an object is chosen, so this also finds one she is still walking to. The
// range test turns -1 into null, and the dynamics block of a non-null result may be used without
// another check.
StrategyBlock* CarriedObject(const QueenStatus* q) {
  if (q->ObjectIndex < 0 || q->ObjectIndex >= QueenLevel.ObjectCount) return nullptr;
  StrategyBlock* o = QueenLevel.Objects[q->ObjectIndex];
  return Exists(o) && o->DynPtr ? o : nullptr;
}

// Local z points ahead and x sideways, so |x| < z is a cone of 45 degrees either side. It reads
// TargetDirectionLocal, so Queen_UpdateTargetGeometry has to run first.
bool Ahead45(const QueenStatus* q) {
  return q->TargetDirectionLocal.z > 0 && std::abs(q->TargetDirectionLocal.x) < q->TargetDirectionLocal.z;
}
// The narrower cone: twice |x| must stay below z, about 26 degrees. With x = 30000 and z = 50000,
// Ahead45 passes but this fails, as 60000 is not below 50000.
bool Ahead26(const QueenStatus* q) {
  return q->TargetDirectionLocal.z > 0 && 2 * int64_t(std::abs(q->TargetDirectionLocal.x)) < q->TargetDirectionLocal.z;
}

Vector PlayerPosition() {
  StrategyBlock* p = Dynamics_PlayerObject();
  if (p && p->DynPtr) return p->DynPtr->Position;
  return PlayerDisplayBlock ? PlayerDisplayBlock->Position : Vector{};
}

// Her own level objects are excepted even when they are destructible, so that walking into one
// does not break what she means to throw.
bool Smashable(const StrategyBlock* o) {
  if (!o) return false;
  if (o->BehaviourType == 54) return true;
  if (o->BehaviourType != 39) return false;
  const auto* data = static_cast<const InanimateData*>(o->DataPtr);
  return data && data->Indestructible == 0 && !IsQueenObject(o);
}

// Whether `other` lies in front of `self` in self's own frame.
bool InFront(const DynBlock* self, const Vector& other) {
  Vector v = npc_vec::Minus(other, self->Position);
  // The transpose of a rotation matrix is its inverse, so it turns a world offset into one in
  // self's frame.
  Matrix toLocal = self->Orientation;
  Matrix_Transpose(&toLocal);
  Vector_Rotate(&v, &toLocal);
  return v.z > 0 && v.z > std::abs(v.x) && v.z > std::abs(v.y);
}

// Leaves TargetPoint and the geometry flag alone; the caller sets both afterwards.
void Engage(QueenStatus* q) {
  q->Manoeuvre = QueenManoeuvre_Engage;
  q->Target = Dynamics_PlayerObject();
  q->ObjectIndex = -1;
}

// The choice between the nearest object and the player, weighed by the biases.
void Choose(StrategyBlock* sb, QueenStatus* q, int32_t playerDistance) {
  const Vector& at = sb->DynPtr->Position;
  const bool battle = strcasecmp(CurrentLevelName, QueenBattleLevel) == 0;
  int best = -1;
  int32_t bestDistance = 0;
  for (int i = 0; i < QueenLevel.ObjectCount; ++i) {
    StrategyBlock* o = QueenLevel.Objects[i];
    // An object must rest on the ground to be chosen, which leaves out one still in flight from a
    // throw.
    if (!Exists(o) || !o->DynPtr || !(o->DynPtr->Flags & DynFlag_OnGround)) continue;
    const Vector& p = o->DynPtr->Position;
    // y grows downward, so this skips objects lying more than 1500 below her.
    if (p.y > at.y + 1500) continue;
    if (battle && p.z >= 1) continue;
    const Vector off = npc_vec::Minus(p, at);
    const int32_t d = Vector_ApproxLength(&off);
    if (best < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  const int64_t r1 = Random_Next() & 0xFFFF, r2 = Random_Next() & 0xFFFF;
  const int32_t objectBias = q->ObjectBias < 1 ? 1 : q->ObjectBias;
  const int32_t playerBias = q->PlayerBias < 1 ? 1 : q->PlayerBias;
  // Each distance is divided by its bias and scaled by its own random draw, and the smaller result
  // wins, so a higher bias makes that choice likelier. An object at 6000 with bias 1 weighs 6000,
  // a player at 12000 with bias 3 weighs 4000: equal draws pick the player. A tie also goes to the
  // player.
  const bool takeObject = best >= 0 && !QueenLevel.PlayerBelow &&
                          r1 * (bestDistance / objectBias) / 65536 < r2 * (playerDistance / playerBias) / 65536;
  if (takeObject) {
    q->Manoeuvre = QueenManoeuvre_FetchObject;
    q->ObjectIndex = best;
    q->Target = QueenLevel.Objects[best];
    // The choice not taken gains bias and the one taken loses 1, down to a floor of 1, so repeated
    // choices tend to swing back to the other side.
    q->PlayerBias += Queen_OnAirlockLevel() ? 1 : 3;
    q->ObjectBias = q->ObjectBias - 1 < 1 ? 1 : q->ObjectBias - 1;
  } else {
    Engage(q);
    q->ObjectBias += 1;
    q->PlayerBias = q->PlayerBias - 1 < 1 ? 1 : q->PlayerBias - 1;
  }
  if (q->Target && q->Target->DynPtr) q->TargetPoint = q->Target->DynPtr->Position;
}

void Reconsider(StrategyBlock* sb, QueenStatus* q, int32_t playerDistance) {
  // The manoeuvre stays at Reconsider here, so the choice is tried again in the next update, until
  // the hit reaction is over.
  if (q->Flags & QueenFlag_HitReaction) return;
  // True when she stands in the airlock with the first hatch open and the second shut. With the
  // player in there too she fights; otherwise she climbs out.
  const bool airlockShut = Queen_OnAirlockLevel() && QueenLevel.FirstDoorOpen && !QueenLevel.SecondDoorOpen &&
                           Queen_InAirlockBox(&sb->DynPtr->Position);
  if (airlockShut) {
    const Vector player = PlayerPosition();
    if (Queen_InBox(QueenAirlockBox, &player)) {
      Engage(q);
      q->TargetPoint = player;
    } else {
      q->Manoeuvre = QueenManoeuvre_ClimbOut;
      // The detour keeps TargetPoint on the exit; without it Queen_Update would put the target's
      // position back in the same frame. The long timer is there to outlast the walk.
      q->Detour = 1;
      q->DetourTimer = 50 * ONE_FIXED;
      q->TargetPoint = {27882, q->TargetPoint.y, -10101};
      // Queen_AirlockCheck leaves a butt charge alone only while this is 0.
      q->AirlockExit = 1;
    }
  } else {
    Choose(sb, q, playerDistance);
  }
  // The manoeuvre limits in Queen_Update count from here, so the new manoeuvre starts with its
  // full time.
  q->ManoeuvreTimer = 0;
  q->TargetGeometryValid = 0;
}

// What she ran into while moving; answers whether a wall stopped her head-on.
bool Collisions(StrategyBlock* sb, QueenStatus* q) {
  DynBlock* d = sb->DynPtr;
  if (npc_vec::IsZero(q->LastVelocity) && q->Movement != QueenMove_Climbing) return false;
  const Vector heading = npc_vec::Unit({q->LastVelocity.x, 0, q->LastVelocity.z});
  StrategyBlock* player = Dynamics_PlayerObject();
  bool wall = false;
  for (CollisionReport* r = d->Reports; r; r = r->Next) {
    // The normal must oppose her heading: -20000 is about -0.3 in 16.16, so contacts that merely
    // graze her side, or lie behind her, are passed over.
    if (Vector_Dot(&r->Normal, &heading) >= -20000) continue;
    // A normal with little vertical part belongs to a wall; a steeper one is floor or ceiling and
    // must not ask for a jump.
    const bool upright = std::abs(r->Normal.y) <= 19999;
    StrategyBlock* o = r->Obstacle;
    if (!o) {
      wall = wall || upright;
      continue;
    }
    // Something she can smash takes damage and does not count as a wall. A block of type 39 that
    // she cannot smash does.
    if (Smashable(o)) {
      Damage_ToObject(o, Ammo33(), ONE_FIXED, nullptr);
    } else if (o->BehaviourType == 39) {
      wall = wall || upright;
    }
    // Touching the object is one way to pick it up; Queen_Update also does so once it is within
    // 1000 of her.
    if (q->Manoeuvre == QueenManoeuvre_FetchObject && o == q->Target) Queen_PickUpObject(sb);
    if (o == player && player->DynPtr) {
      const Vector f = Row(d->Orientation, 2);
      if (q->Movement == QueenMove_ButtCharging) {
        // Leaving ButtCharging at once keeps a second report of the player in the same list from
        // landing the butt again.
        q->Movement = QueenMove_ButtAttack;
        q->MovementPhase = 0;
        Vector& i = player->DynPtr->Impulse;
        // The forward row has length 65536, so the player gains about 16384 along her facing. y
        // grows downward, so -6000 lifts him.
        i = {i.x + f.x / 4, i.y - 6000, i.z + f.z / 4};
        Damage_ToObject(player, &QueenButtDamageProfile, ONE_FIXED, nullptr);
      } else if (q->Movement == QueenMove_Climbing) {
        // While she climbs, a player in contact is pushed toward negative x at 3000 or more; a
        // faster push that way is kept.
        if (player->DynPtr->Impulse.x > -3000) player->DynPtr->Impulse.x = -3000;
      } else if (q->Manoeuvre != QueenManoeuvre_Engage && q->Manoeuvre != QueenManoeuvre_CarryObject) {
        // Bumping into the player ends a fetch or a climb out. Queen_ReleaseObject returns at once
        // if she is already reconsidering.
        Queen_ReleaseObject(sb);
      }
    }
  }
  return wall;
}

// Three rays ahead: an obstacle nearer than the target becomes the point to
// walk to; answers whether a jump is wanted instead.
bool LookAhead(StrategyBlock* sb, QueenStatus* q, bool wall) {
  Queen_UpdateTargetGeometry(sb);
  // The rays run along the direction to the target, not along her facing, so they are cast only
  // when the two nearly agree.
  if (!Ahead26(q)) return false;
  const DisplayBlock* self = sb->DisplayPtr;
  const Vector right = Row(sb->DynPtr->Orientation, 0);
  Vector origins[3];
  origins[0] = self->Position;
  origins[0].y -= 1000;
  // The right row has length 65536, so this origin lies 2048 to one side; the next one steps back
  // 4096 and ends 2048 to the other side.
  origins[1] = npc_vec::Plus(origins[0], {right.x / 32, right.y / 32, right.z / 32});
  origins[2] = npc_vec::Minus(origins[1], {right.x / 16, right.y / 16, right.z / 16});
  int32_t distance[3];
  Vector point[3];
  StrategyBlock* player = Dynamics_PlayerObject();
  for (int k = 0; k < 3; ++k) {
    Los_FirstHit(&q->TargetDirection, &origins[k], 0, self);
    distance[k] = LosHit.Distance;
    point[k] = LosHit.Point;
    const StrategyBlock* o = LosHit.Object ? LosHit.Object->Strategy : nullptr;
    // Type 39 and 54 blocks and the player are no reason to steer aside, so their distance is put
    // beyond any limit used below.
    if (o && (o->BehaviourType == 39 || o->BehaviourType == 54 || o == player)) distance[k] = 1000000;
  }
  // An obstacle counts only if it is nearer than the target, and within 10000. With the target at
  // 12000 and hits at 7000, 5000 and 9000, the limit is 10000 and the second ray's point is taken.
  const int32_t limit = q->TargetDistance < 10000 ? q->TargetDistance : 10000;
  if (distance[0] < limit || distance[1] < limit || distance[2] < limit) {
    int k = 2;
    if (distance[0] < distance[1] && distance[0] < distance[2])
      k = 0;
    else if (distance[1] < distance[2])
      k = 1;
    q->TargetPoint = point[k];
    q->TargetGeometryValid = 0;
    return false;
  }
  // No ray found anything near, yet a wall stopped her: that is when a jump is wanted.
  return wall;
}

// Every refusal returns before anything is changed, so she goes on carrying the object and
// Queen_Update tries again in the next frame.
bool Throw(StrategyBlock* sb, QueenStatus* q) {
  Queen_UpdateTargetGeometry(sb);
  StrategyBlock* o = CarriedObject(q);
  StrategyBlock* player = Dynamics_PlayerObject();
  if (!o || !player || !player->DynPtr || !Ahead26(q) || q->Detour) return false;
  Vector impulse;
  if (!Queen_ThrowImpulse(npc_vec::Minus(player->DynPtr->Position, o->DynPtr->Position), player->DynPtr->Velocity,
                          &impulse))
    return false;
  DynBlock* od = o->DynPtr;
  od->Impulse = impulse;
  od->Flags = (od->Flags | DynFlag_Gravity) & ~CarriedFlag;
  // While carried, the object took its orientation from her hand. Angles and matrix are reset
  // together so that they agree, and the previous values match so that no turn appears between
  // frames.
  od->Angles = od->PrevAngles = {0, 0, 0};
  Matrix_FromEuler(&od->Angles, &od->Orientation);
  od->PrevOrientation = od->Orientation;
  q->ObjectIndex = -1;
  q->Manoeuvre = QueenManoeuvre_Reconsider;
  q->Target = player;
  q->TargetGeometryValid = 0;
  return true;
}

// Called from Standby to queue what comes next. It chooses between closing in at short range or
// off her facing, walking to a point, and charging at a distant target ahead.
void NextMovement(StrategyBlock* sb, QueenStatus* q) {
  Queen_UpdateTargetGeometry(sb);
  const bool toPlayer = q->Target && q->Target == Dynamics_PlayerObject();
  auto asNear = [&] {
    // TargetApproach is the target's speed along her facing, positive when it moves away. Below 1
    // it is not retreating, so she counts as having arrived.
    if (q->TargetDistance < 3000 && q->TargetApproach < 1) {
      if (q->Manoeuvre != QueenManoeuvre_ClimbOut) q->Detour = 0;
      // An object has to be touched or nearly so, which is why she keeps closing on it instead of
      // standing.
      if (q->Manoeuvre == QueenManoeuvre_FetchObject)
        q->NextMovement = QueenMove_Closing;
      else
        q->NextMovement = Ahead26(q) ? QueenMove_Standby : QueenMove_Closing;
    } else {
      q->NextMovement = toPlayer && !q->Detour ? QueenMove_Closing : QueenMove_ComeToPoint;
    }
  };
  // Up to 2000 is near whatever the target does; up to 8000 is near unless it retreats at 3000 or
  // more. At 5000, a retreat at 1000 is near, but one at 4000 lets her charge.
  const bool near = q->TargetDistance <= 8000 && (q->TargetDistance <= 2000 || q->TargetApproach < 3000);
  if (near || !Ahead45(q)) {
    asNear();
  } else if (QueenLevel.PlayerBelow) {
    q->NextMovement = QueenMove_ComeToPoint;
  } else {
    q->NextMovement = QueenMove_Charging;
    // Half of the 65536 possible draws turn the charge into a butt charge, but not against a
    // player in the locker.
    if (toPlayer && !QueenLevel.PlayerInLocker && (Random_Next() & 0xFFFF) < 32768)
      q->NextMovement = QueenMove_ButtCharging;
  }
}

void DetourUpkeep(StrategyBlock* sb, QueenStatus* q) {
  const Vector& at = sb->DynPtr->Position;
  if (q->Detour) {
    Queen_UpdateTargetGeometry(sb);
    q->DetourTimer -= FrameTime;
    // Once the detour ends, Queen_Update sets TargetPoint back to the target later in the same
    // frame.
    if (q->TargetDistance < 4000 || q->DetourTimer < 0) q->Detour = 0;
    return;
  }
  if (q->Target != Dynamics_PlayerObject() || !QueenLevel.PlayerInLocker) return;
  const int64_t x = at.x, z = at.z;
  // The two sloped lines meet near x = 16641, z = -31180 and bound a wedge that widens toward
  // positive x. Outside it she first moves to z = -31180. At x = 20000, z = -28000 gives 320 <
  // 3322 and a detour; z = -31180 gives 320 < -3038 and 320 < -3040, both false, so none.
  if (x - 19680 < 2 * z + 59322 || x - 19680 < 2 * (-32700 - z)) {
    q->Detour = 1;
    q->DetourTimer = 2 * ONE_FIXED;
    q->TargetPoint = {at.x, at.y, -31180};
    q->TargetGeometryValid = 0;
  }
}

void DropHiss(QueenStatus* q) {
  // The queued hiss must be cleared first, or ending the running one below would start another.
  if (q->NextMovement == QueenMove_Hiss) q->NextMovement = 0;
  if (q->Movement == QueenMove_Hiss) {
    q->Movement = q->NextMovement;
    q->NextMovement = 0;
    q->MovementPhase = 0;
  }
}

void FlameExposure(StrategyBlock* sb, QueenStatus* q, int32_t playerDistance) {
  if (q->Manoeuvre != QueenManoeuvre_Engage) {
    DropHiss(q);
    q->FlameExposure = 0;
    return;
  }
  // Exposure grows by frame time while she is burning and falls at the same rate otherwise. She
  // starts hissing above an eighth but stops only at 0, so a brief gap in the fire does not break
  // off the hiss.
  if (q->FlameExposure > ONE_FIXED / 8) {
    switch (q->Movement) {
      case QueenMove_Standby:
      case QueenMove_ComeToPoint:
      case QueenMove_Charging:
      case QueenMove_Closing:
      case QueenMove_ButtCharging:
        q->Movement = QueenMove_Hiss;
        q->MovementPhase = 0;
        break;
      default: break;
    }
  } else if (q->FlameExposure == 0) {
    DropHiss(q);
  }
  StrategyBlock* player = Dynamics_PlayerObject();
  bool burning = false;
  if (Kez.PlayerSpecies == 0 && player && player->DynPtr && q->Target == player && !q->Detour &&
      playerDistance < 30000 && PlayerStatusPtr) {
    const int slot = PlayerStatusPtr->CurrentSlot;
    if (slot >= 0 && slot < NumWeaponSlots) {
      const WeaponSlot& w = PlayerStatusPtr->Slots[slot];
      // Fire counts only while she and the player each have the other in front.
      burning = w.WeaponId == 3 && w.State == WeaponState_FirePrimary && InFront(sb->DynPtr, player->DynPtr->Position) &&
                InFront(player->DynPtr, sb->DynPtr->Position);
    }
  }
  if (burning)
    q->FlameExposure = q->FlameExposure + FrameTime > 2 * ONE_FIXED ? 2 * ONE_FIXED : q->FlameExposure + FrameTime;
  else
    q->FlameExposure = q->FlameExposure - FrameTime < 0 ? 0 : q->FlameExposure - FrameTime;
}

// Her thrown objects hurt what they strike first.
void ThrownObjects(QueenStatus* q) {
  StrategyBlock* player = Dynamics_PlayerObject();
  for (int i = 0; i < QueenLevel.ObjectCount; ++i) {
    StrategyBlock* o = QueenLevel.Objects[i];
    if (!Exists(o) || !o->DynPtr || !o->DynPtr->Reports) continue;
    // An object that is slow or at rest does no harm, even with contacts to report.
    if (Vector_ApproxLength(&o->DynPtr->Impulse) <= 10000) continue;
    DynBlock* od = o->DynPtr;
    Voice_PlayQueen(0, 2, 0, &ObjectSounds[i], &od->Reports->Position);
    for (CollisionReport* r = od->Reports; r; r = r->Next) {
      StrategyBlock* ob = r->Obstacle;
      if (!ob || !ob->DynPtr || !(ob == player || ob->BehaviourType == 39 || ob == QueenLevel.LockerDoor)) continue;
      const Vector move = npc_vec::Minus(od->Position, od->PrevPosition);
      const Vector mo = npc_vec::Unit(move);
      const Vector mb = npc_vec::Unit(npc_vec::Minus(ob->DynPtr->Position, ob->DynPtr->PrevPosition));
      // The dot product of the two unit movements runs from -65536 to 65536, so the amount runs
      // from 25 for opposite directions, through 40 at right angles, to 55 for the same direction.
      // The object itself takes ten times that.
      const int32_t amount = int32_t(int64_t(Vector_Dot(&mo, &mb)) * 15 / 65536) + 40;
      const DamageProfile onObstacle = {{int16_t(amount), 0, 0, 0, 0, 0}, Effect_Bleeds, -1};
      const DamageProfile onObject = {{int16_t(amount * 10), 0, 0, 0, 0, 0}, Effect_Bleeds, -1};
      // Copied before the damage, which may destroy the obstacle along with its dynamics block.
      const Vector obstacleAt = ob->DynPtr->Position;
      ob->DynPtr->Impulse.x += move.x / 4;
      ob->DynPtr->Impulse.z += move.z / 4;
      Damage_ToObject(ob, &onObstacle, ONE_FIXED, nullptr);
      if (Exists(o) && o->DynPtr) {
        // The object is set down where the obstacle stood, nudged by a hundredth of its movement.
        // Setting both positions keeps this shift from being read as speed.
        od->Position.x = od->PrevPosition.x = obstacleAt.x + move.x / 100;
        od->Position.z = od->PrevPosition.z = obstacleAt.z + move.z / 100;
        Damage_ToObject(o, &onObject, ONE_FIXED, nullptr);
      }
      q->StrikeCooldown = StrikeCooldownTime;
      // The first obstacle that qualifies ends the walk, so an object strikes one thing per
      // update.
      break;
    }
  }
}

}  // namespace

// Solves for a throw of fixed horizontal speed that meets a moving target; d is the offset to it
// and v its velocity. Returns 0, leaving impulse untouched, when there is no usable solution. For
// d = {0, 0, 60000} and a target at rest, t is ONE_FIXED, up is -1000 - 12500, and the impulse is
// {0, -13500, 60000}.
int Queen_ThrowImpulse(const Vector& d, const Vector& v, Vector* impulse) {
  // y grows downward, so this aims 1000 above the given point.
  const int32_t dy = d.y - 1000;
  const Vector flat = {d.x, 0, d.z};
  const int64_t length = Vector_Length(&flat);
  // Straight above or below the player there is no flight to time.
  if (length <= 0) return 0;
  const Vector u = npc_vec::Unit(flat);
  // The target's speed across the line of throw. The object is given the same sideways speed, so
  // the two stay level and only the distance along the line has to be closed.
  const int64_t g = Fixed_Mul(u.x, v.z) - Fixed_Mul(u.z, v.x);
  // Beyond this the whole throw speed could not match the sideways motion, and the root below
  // would be of a negative number.
  if (std::llabs(g) >= ThrowSpeed) return 0;
  const int64_t s = int64_t(std::sqrt(double(int64_t(ThrowSpeed) * ThrowSpeed - g * g)));
  const int64_t closing = s - (int64_t(Fixed_Mul(u.x, v.x)) + Fixed_Mul(u.z, v.z));
  // A target moving away at least as fast as the object flies is never reached, and the division
  // below needs a positive speed.
  if (closing <= 0) return 0;
  const int64_t t = length * ONE_FIXED / closing;
  if (t <= 0 || t > 3 * ONE_FIXED) return 0;
  // The rise has to cover dy and also make up for the fall during the flight, which is 12500 times
  // t squared.
  const int64_t up = int64_t(dy) * ONE_FIXED / t - 12500 * t / ONE_FIXED;
  *impulse = {int32_t((s * u.x >> 16) - (g * u.z >> 16)), int32_t(up), int32_t((s * u.z >> 16) + (g * u.x >> 16))};
  return 1;
}

// Works out distance and directions once and keeps them until TargetGeometryValid is cleared. Code
// that changes TargetPoint, Target or Detour must clear the flag, or later tests use the old
// values. Height is ignored throughout.
void Queen_UpdateTargetGeometry(StrategyBlock* sb) {
  QueenStatus* q = StatusOf(sb);
  if (!q || !sb->DynPtr || q->TargetGeometryValid) return;
  q->TargetGeometryValid = 1;
  const DynBlock* d = sb->DynPtr;
  const Vector offset = {q->TargetPoint.x - d->Position.x, 0, q->TargetPoint.z - d->Position.z};
  q->TargetDistance = Vector_ApproxLength(&offset);
  q->TargetDirection = npc_vec::Unit(offset);
  Matrix toLocal = d->Orientation;
  Matrix_Transpose(&toLocal);
  Vector_RotateInto(&q->TargetDirection, &toLocal, &q->TargetDirectionLocal);
  q->TargetApproach = 0;
  // A detour point stands still, so the approach speed stays 0 during a detour.
  if (!q->Detour && q->Target && q->Target->DynPtr) {
    const Vector forward = Row(d->Orientation, 2);
    q->TargetApproach = Vector_Dot(&forward, &q->Target->DynPtr->Velocity);
  }
}

// Ends a fetch, carry or other errand and leaves her reconsidering with the player as target. A
// second call in that state does nothing. The object is let go only if she was holding it; one she
// was merely walking to is left as it is.
void Queen_ReleaseObject(StrategyBlock* sb) {
  QueenStatus* q = StatusOf(sb);
  if (!q || q->Manoeuvre == QueenManoeuvre_Reconsider) return;
  if (StrategyBlock* o = CarriedObject(q); o && q->Manoeuvre == QueenManoeuvre_CarryObject) {
    DynBlock* od = o->DynPtr;
    od->Flags = (od->Flags | DynFlag_Gravity) & ~CarriedFlag;
    od->Angles = od->PrevAngles = {0, 0, 0};
    Matrix_FromEuler(&od->Angles, &od->Orientation);
    od->PrevOrientation = od->Orientation;
    if (sb->DynPtr) {
      const Vector f = Row(sb->DynPtr->Orientation, 2);
      // A tenth of the forward row, about 6553, so that the object drops ahead of her.
      od->Impulse.x += f.x / 10;
      od->Impulse.z += f.z / 10;
    }
  }
  q->ObjectIndex = -1;
  q->Manoeuvre = QueenManoeuvre_Reconsider;
  q->Target = Dynamics_PlayerObject();
  q->TargetPoint = PlayerPosition();
  q->Detour = 0;
  q->TargetGeometryValid = 0;
}

void Queen_PickUpObject(StrategyBlock* sb) {
  QueenStatus* q = StatusOf(sb);
  // Contact and nearness can both call this in one frame; the second call finds her already
  // carrying and returns.
  if (!q || q->Manoeuvre != QueenManoeuvre_FetchObject) return;
  StrategyBlock* o = CarriedObject(q);
  if (!o) return;
  // Gravity goes off as the carried flag goes on, since Queen_Update places the object at her hand
  // from now on. Throwing and releasing reverse both.
  o->DynPtr->Flags = (o->DynPtr->Flags & ~DynFlag_Gravity) | CarriedFlag;
  q->Manoeuvre = QueenManoeuvre_CarryObject;
  q->ManoeuvreTimer = 0;
  q->Target = Dynamics_PlayerObject();
  q->TargetPoint = PlayerPosition();
  q->TargetGeometryValid = 0;
  q->NextMovement = QueenMove_Closing;
}

// Kinds 0 and 2 use the left hand, 1 and 3 the right. It needs calling in frame after frame: one
// call starts the animation, and a later one lands the blow.
void Queen_Swipe(StrategyBlock* sb, int kind) {
  QueenStatus* q = StatusOf(sb);
  if (!q || !q->AttackDelta || kind < 0 || kind > 3) return;
  static const int subtypes[4] = {5, 6, 9, 10};
  HModelDelta* delta = q->AttackDelta;
  if (delta->Timer == 0 || HModel_DeltaFinished(delta)) {
    HModel_SetDeltaSequence(delta, 17, subtypes[kind], ONE_FIXED);
    delta->Flags = (delta->Flags | DeltaFlag_Playing) & ~DeltaFlag_Looped;
    q->SwipeResolved = 0;
  }
  // The blow is settled once per swipe, on the first call that finds the timer far enough along.
  if (delta->Timer < 37001 || q->SwipeResolved) return;
  q->SwipeResolved = 1;
  // The side comes from the running animation, not from kind, which may have changed since the
  // swipe began.
  const bool left = delta->Subtype == 5 || delta->Subtype == 9;
  const HModelSection* hand = HModel_FindSectionByName(q->Model.SectionRoot, left ? "left hand" : "right hand");
  const Vector from = hand ? hand->WorldPosition : sb->DynPtr->Position;
  StrategyBlock* player = Dynamics_PlayerObject();
  if (!player || !PlayerDisplayBlock) return;
  Vector aim;
  Target_PointOfDisplayBlock(PlayerDisplayBlock, &aim);
  Vector flat = npc_vec::Minus(aim, from);
  flat.y = 0;
  const int32_t reach = Vector_ApproxLength(&flat);
  const Vector direction = npc_vec::Unit(flat);
  if (!npc_vec::IsZero(direction)) {
    Los_FirstHit(&direction, &from, 0, sb->DisplayPtr);
    StrategyBlock* hit = LosHit.Object ? LosHit.Object->Strategy : nullptr;
    // A block of type 39 or 54 between hand and player takes the blow in his place.
    if (hit && (hit->BehaviourType == 39 || hit->BehaviourType == 54)) {
      Damage_ToObject(hit, Ammo33(), ONE_FIXED, nullptr);
      return;
    }
  }
  if (reach < 3500) {
    // The scale runs from 49152 to 81919, three quarters to just under five quarters of the
    // profile's damage.
    Damage_ToObject(player, Ammo33(), (Random_Next() & 0x7FFF) + 49152, &direction);
    q->StrikeCooldown = StrikeCooldownTime;
  }
}

void Queen_Update(StrategyBlock* sb) {
  QueenStatus* q = StatusOf(sb);
  if (!q || !sb->DynPtr) return;
  const int32_t manoeuvreBefore = q->Manoeuvre;
  DynBlock* d = sb->DynPtr;
  // A count of -1 means the level has not been searched yet, so this runs on her first update.
  if (QueenLevel.ObjectCount == -1) {
    Queen_FindLevelObjects();
    q->ObjectIndex = -1;
    q->HandSection = HModel_FindSectionByName(q->Model.SectionRoot, "rrrr fing");
  }
  // She stays dormant until her module is visible, and once active does not return to this test.
  if (!q->Activated) {
    const Module* m = sb->containingModule;
    if (!m || !ModuleVisibility || m->Index < 0 || m->Index >= ModuleVisibilityCount ||
        ModuleVisibility[m->Index] != ModuleVis_Visible)
      return;
    q->Activated = 1;
    // Where she starts from, so that her first change shows as one.
    Npc_TraceManoeuvre(sb, q->Manoeuvre);
  }
  // Runs before the test for her death, because the wind must go on afterwards and
  // Queen_CheckLevelComplete reads the hatch flags it sets.
  Queen_HangarAirlockWind();
  if (q->Manoeuvre == QueenManoeuvre_Dead) {
    Queen_CheckLevelComplete();
    return;
  }
  // A hit reaction ends with its delta; the stun with its sequence.
  const bool stunRunning =
      q->Model.SequenceType == 19 && q->Model.SequenceSubtype == 17 && !HModel_SequenceFinished(&q->Model);
  if ((q->Flags & QueenFlag_HitReaction) && !stunRunning && (!q->HitDelta || HModel_DeltaFinished(q->HitDelta))) {
    if (q->HitDelta) q->HitDelta->Flags &= ~DeltaFlag_Playing, q->HitDelta->Timer = 0;
    q->Flags &= ~QueenFlag_HitReaction;
    q->Movement = QueenMove_Closing;
    q->NextMovement = 0;
    q->MovementPhase = 0;
  }
  if (q->AttackDelta && (q->AttackDelta->Flags & DeltaFlag_Playing) && HModel_DeltaFinished(q->AttackDelta))
    q->AttackDelta->Flags &= ~DeltaFlag_Playing, q->AttackDelta->Timer = 0;
  q->TargetGeometryValid = 0;
  // The object may have been destroyed since the last frame; the index is dropped before anything
  // below relies on it.
  if ((q->Manoeuvre == QueenManoeuvre_FetchObject || q->Manoeuvre == QueenManoeuvre_CarryObject) &&
      !CarriedObject(q)) {
    q->ObjectIndex = -1;
    q->Manoeuvre = QueenManoeuvre_Reconsider;
  }
  if (!sb->DisplayPtr) return;

  StrategyBlock* player = Dynamics_PlayerObject();
  const Vector playerAt = PlayerDisplayBlock ? PlayerDisplayBlock->Position : PlayerPosition();
  if (!(d->Flags & DynFlag_OnGround)) {
    if (q->Movement != QueenMove_Jumping && q->Movement != QueenMove_Climbing) q->Movement = QueenMove_Standby;
  } else if (Queen_OnAirlockLevel()) {
    // y grows downward, so the player is below when he is more than 1500 lower than she is. The
    // flag keeps its last value while she is off the ground.
    QueenLevel.PlayerBelow = int64_t(d->Position.y) + 1500 < PlayerPosition().y;
    if (QueenLevel.PlayerBelow && q->Manoeuvre != QueenManoeuvre_Engage) Queen_ReleaseObject(sb);
    QueenLevel.PlayerInLocker = Queen_InBox(QueenLockerBox, &playerAt);
    // She is shut in the airlock without the player. Releasing here puts her into Reconsider,
    // which can choose the climb out later in this same update.
    if (QueenLevel.FirstDoorOpen && !QueenLevel.SecondDoorOpen && Queen_InAirlockBox(&d->Position) &&
        !Queen_InBox(QueenAirlockBox, &playerAt) && q->Manoeuvre != QueenManoeuvre_ClimbOut)
      Queen_ReleaseObject(sb);
  }
  q->ManoeuvreTimer += FrameTime;
  const Vector toPlayer = npc_vec::Minus(playerAt, d->Position);
  const int32_t playerDistance = Vector_ApproxLength(&toPlayer);

  const bool wall = Collisions(sb, q);
  if (q->Manoeuvre == QueenManoeuvre_ClimbOut && q->Movement != QueenMove_Climbing && d->Position.x < 36682) {
    q->Movement = QueenMove_Climbing;
    q->MovementPhase = 0;
  }
  bool jump = false;
  // With the player sheltering close by, she does not look ahead, so the rays cannot move her
  // target point. TargetDistance is still the value last worked out in an earlier update.
  const bool sheltered =
      QueenLevel.PlayerInLocker && !q->Detour && q->Target == player && q->TargetDistance < 12000;
  if (!sheltered && q->Manoeuvre != QueenManoeuvre_ClimbOut) jump = LookAhead(sb, q, wall);

  if (q->Manoeuvre == QueenManoeuvre_FetchObject) {
    if (StrategyBlock* o = CarriedObject(q)) {
      const Vector off = npc_vec::Minus(o->DynPtr->Position, d->Position);
      if (Vector_ApproxLength(&off) < 1000) Queen_PickUpObject(sb);
    }
  }

  switch (q->Manoeuvre) {
    case QueenManoeuvre_Engage:
      if (q->ManoeuvreTimer > 10 * ONE_FIXED && playerDistance > 4000) {
        // The switch has already picked its case, so the new choice is made in the next update.
        q->Manoeuvre = QueenManoeuvre_Reconsider;
        q->ManoeuvreTimer = 0;
      }
      break;
    case QueenManoeuvre_FetchObject:
    case QueenManoeuvre_CarryObject:
      if (q->ManoeuvreTimer > 15 * ONE_FIXED) Queen_ReleaseObject(sb);
      break;
    case QueenManoeuvre_Reconsider: Reconsider(sb, q, playerDistance); break;
    default: break;
  }

  if (q->Manoeuvre == QueenManoeuvre_Engage && !q->Detour) {
    Queen_UpdateTargetGeometry(sb);
    const bool inReach = q->TargetDistance < 4000 || (q->TargetDistance < 8000 && q->TargetApproach < 1000);
    const bool canSwipe = q->Movement == QueenMove_Standby || q->Movement == QueenMove_Charging ||
                          q->Movement == QueenMove_Closing;
    if (inReach && canSwipe && Ahead45(q)) {
      // The side follows the player's sideways offset, blurred by up to 40000 for a non-negative
      // random number. An x of 20000 picks the right hand about three times in four. With the
      // player below, the kinds move up by two.
      const int32_t r = q->TargetDirectionLocal.x + (Random_Next() % 80000) - 40000;
      const bool below = QueenLevel.PlayerBelow != 0;
      Queen_Swipe(sb, r >= 1 ? (below ? 3 : 1) : (below ? 2 : 0));
    }
  }

  bool thrown = false;
  if (q->Manoeuvre == QueenManoeuvre_CarryObject) {
    thrown = Throw(sb, q);
    // A carrier that cannot throw yet keeps closing in, to bring the player into a position where
    // she can.
    if (!thrown && q->Movement == QueenMove_Standby) q->NextMovement = QueenMove_Closing;
  }
  if (!thrown) {
    if (q->Movement == QueenMove_Standby && q->Manoeuvre != QueenManoeuvre_Reconsider &&
        q->Manoeuvre != QueenManoeuvre_CarryObject)
      NextMovement(sb, q);
    // Comes after the next movement is chosen and before the detour's upkeep, so a path moved
    // around the pit is counted down from this same frame.
    Queen_AirlockCheck(sb);
    DetourUpkeep(sb, q);
    if (q->StrikeCooldown > 0) {
      q->StrikeCooldown -= FrameTime;
      Queen_UpdateTargetGeometry(sb);
      if (q->Target == player && playerDistance > 10000 && Ahead45(q)) {
        q->StrikeCooldown = 0;
        q->NextMovement = QueenMove_Taunt;
      }
    }
  }
  FlameExposure(sb, q, playerDistance);
  // The point follows the target's movement; a detour is what protects a point set elsewhere from
  // being overwritten here.
  if (!q->Detour && q->Target && q->Target->DynPtr) {
    q->TargetPoint = q->Target->DynPtr->Position;
    q->TargetGeometryValid = 0;
  }

  d->Displacement = {};
  if (q->Manoeuvre != QueenManoeuvre_Dead) {
    Queen_MovementStep(sb, jump);
    HModel_RegenerateSections(&q->Model, 20 * ONE_FIXED);
  }
  // Kept for Collisions, which takes her heading in the next update from it.
  q->LastVelocity = d->Velocity;
  if (q->Manoeuvre == QueenManoeuvre_CarryObject && q->HandSection)
    if (StrategyBlock* o = CarriedObject(q)) {
      // Done after the movement step and the model's sections, so the object goes where her hand
      // is now. Equal positions leave no movement for ThrownObjects to measure.
      o->DynPtr->Position = o->DynPtr->PrevPosition = q->HandSection->WorldPosition;
      o->DynPtr->Orientation = o->DynPtr->PrevOrientation = q->HandSection->WorldOrientation;
    }
  sb->Damage.Status &= ~1u;
  ThrownObjects(q);
  if (q->BreathSound < 0) {
    Voice_PlayQueen(0, 0, 0, &q->BreathSound, &d->Position);
    q->BreathIsHurtCry = 0;
  }

  static const char* const manoeuvres[8] = {"",
                                            "",
                                            "Queen Engagement\n",
                                            "Queen Going for object\n",
                                            "Queen Carrying object\n",
                                            "Queen Reconsider\n",
                                            "Queen climbing out of airlock\n",
                                            ""};
  // The table has 8 entries, so the index is checked before use.
  if (q->Manoeuvre >= 0 && q->Manoeuvre < 8) TracePrint("%s", manoeuvres[q->Manoeuvre]);
  TracePrint("Queen Bias - Object %d  Player %d\n", q->ObjectBias, q->PlayerBias);
  TracePrint("Queen Health %d\n", sb->Damage.Health >> 16);
  TracePrint("Queen target distance %d\n", q->TargetDistance);
  TracePrint("Queen target position %d : %d : %d\n", q->TargetPoint.x, q->TargetPoint.y, q->TargetPoint.z);
  // Compared with the value taken at the start, so several changes within one update leave a
  // single trace, of the last.
  if (q->Manoeuvre != manoeuvreBefore) Npc_TraceManoeuvre(sb, q->Manoeuvre);
}
