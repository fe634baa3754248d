/*
 * Turns the dynamics step's contact reports into decisions about getting an NPC unstuck. One group
 * counts blocked frames, picks a quick side step and spots steering that keeps reversing. The
 * other runs a manoeuvre held in NpcAvoidance, whose Phase selects the step: NearAi_DetectObstacle
 * leaves phase 0 on a facing contact, and NearAi_AvoidObstacle then has to be called each frame to
 * measure progress, run down the timer and move on to the probe search. Directions are judged by
 * free distance, through rays that leave their result in the shared LosHit.
 */
#include "npc/bh_ais_avoid.h"

#include <cstring>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_inanimate.h"
#include "kez/bh_projectile.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons.h"
#include "npc/bh_ais_route.h"
#include "npc/npc_vectors.h"
#include "platform/frametimer.h"
#include "win95/random.h"

using namespace npc_vec;

namespace {

constexpr int BlockedFrameLimit = 10;
constexpr Fixed WallFacingMotion = -46341;      // within 45 degrees
constexpr Fixed ContactFacingMotion = -32768;   // within 60 degrees
// -56000 / 65536 is about -0.85, so two directions must lie some 149 degrees or more apart to
// count as a reversal.
constexpr Fixed Reversal = -56000;
constexpr int32_t SceneryDistance = 3000, ObjectDistance = 2000;
constexpr Fixed PhaseTime = 5 * ONE_FIXED;
constexpr int32_t GroundProbeAhead = 1000, GroundProbeStep = 999;
// ProbeStep doubles as the state of the search: 0 to 8 still casting, 9 ready to judge the best
// ray, 10 walking the chosen direction.
constexpr int ProbeSteps = 9, ProbeChosen = 10;
constexpr int32_t ProbeLeastFree = 2000, ProbeWalkedOff = 1000;
// A turn of 22.5 degrees: the quaternion's w and the scale of its axis.
constexpr Fixed ProbeTurnW = 64276, ProbeTurnAxis = 12785;
constexpr int SmashAmmoCreature = 55, SmashAmmoOther = 25;

bool IsPlayer(const StrategyBlock* sb) { return sb && PlayerDisplayBlock && PlayerDisplayBlock->Strategy == sb; }

// The DataPtr test matters to NearAi_DetectObstacle, which reads the block's InanimateData
// straight after this returns true.
bool IntactInanimate(const StrategyBlock* sb) {
  return sb && sb->BehaviourType == 39 && sb->DataPtr &&
         !(sb->ObjectFlags & (ObFlag_DestroyAtFrameEnd | ObFlag_DestroyedName));
}

// Clamped to 0..3 because the result indexes the damage profiles of an ammo template.
int Difficulty() { return Kez.Difficulty < 0 ? 0 : Kez.Difficulty > 3 ? 3 : Kez.Difficulty; }

// The NPC's gravity direction; standard gravity stores world down.
Vector Gravity(StrategyBlock* npc) {
  DynBlock* d = npc->DynPtr;
  // Without the flag the stored direction is used as it stands, so "ground" and "along the wall"
  // below follow the NPC's own gravity rather than the world's y axis.
  if (d->Flags & DynFlag_WorldGravity) d->GravityDirection = {0, ONE_FIXED, 0};
  return d->GravityDirection;
}

// A vector with each component divided, rounded toward zero.
Vector Divided(const Vector& v, int by) { return {v.x / by, v.y / by, v.z / by}; }

// The free distance along a direction from a point, against the NPC's module.
int32_t Free(const StrategyBlock* npc, const Vector& from, const Vector& direction) {
  // A ray that meets nothing, or an NPC without a module, gives the full NearAiRayRange.
  // LosHit.Object stays null then, which NearAi_AvoidanceProbe relies on to tell the cases apart.
  return NearAi_FreeDistance(npc->containingModule, &from, &direction);
}

// The normal sum without its gravity component (p) and the direction along
// the wall (s = p x gravity), both unit.
void WallFrame(StrategyBlock* npc, const Vector& normal, Vector* p, Vector* s) {
  // With gravity along y, a normal of (1, 1, 0) gives p along x and s along the z axis.
  const Vector g = Gravity(npc);
  *p = WithoutComponent(normal, g);
  Vector across;
  Vector_Cross(p, &g, &across);
  *s = Unit(across);
}

// The first of two candidates when it is strictly freer, else the second.
Vector FreerOfTwo(const StrategyBlock* npc, const Vector& first, const Vector& second) {
  const Vector& at = npc->DynPtr->Position;
  const int32_t a = Free(npc, at, first);
  return a > Free(npc, at, second) ? first : second;
}

}  // namespace

void NpcNavigation_Clear(NpcNavigation* navigation) {
  if (navigation) *navigation = NpcNavigation{};
}

void NearAi_ResetAvoidance(StrategyBlock* npc, NpcAvoidance* avoidance) {
  if (!avoidance) return;
  *avoidance = NpcAvoidance{};
  const int type = npc ? npc->BehaviourType : 0;
  avoidance->SmashAmmo = type == 4 || type == 6 ? SmashAmmoCreature : SmashAmmoOther;
}

// ------------------------------------------------------------ blocked test

void NearAi_CheckBlocked(StrategyBlock* npc, int32_t* blockedFrames, uint32_t* flags, StrategyBlock** obstacle) {
  // The outputs are cleared before the argument checks, so an early return leaves no obstacle or
  // blocked bit from the previous frame. Flag bits above the low four are kept.
  if (obstacle) *obstacle = nullptr;
  if (flags) *flags &= ~NpcBlockedBits;
  if (!npc || !npc->DynPtr || !blockedFrames || !flags) return;
  const DynBlock* d = npc->DynPtr;
  // An NPC that is not moving cannot be blocked, so standing still also breaks the run of frames.
  if (IsZero(d->Velocity)) {
    *blockedFrames = 0;
    return;
  }
  const Vector motion = Unit(d->Velocity);
  for (const CollisionReport* r = d->Reports; r; r = r->Next) {
    // Touching the player or its own kind never counts toward being blocked. If the list holds
    // nothing else, the loop runs out and the count returns to zero.
    if (IsPlayer(r->Obstacle)) continue;
    if (r->Obstacle && r->Obstacle->BehaviourType == npc->BehaviourType) {
      *flags |= NpcBrushedOwnKind | NpcBlockedReport;
      continue;
    }
    // Only contacts without an obstacle block are tested for direction; a wall merely grazed is
    // passed over, while another object counts from whichever side it touches.
    if (!r->Obstacle && Vector_Dot(&r->Normal, &motion) >= WallFacingMotion) continue;
    if (++*blockedFrames > BlockedFrameLimit) {
      *blockedFrames = 0;
      *flags |= NpcBlocked | NpcBlockedReport;
      if (IntactInanimate(r->Obstacle)) {
        if (obstacle) *obstacle = r->Obstacle;
        *flags = (*flags & ~NpcBlocked) | NpcBlockedBreakable;
      }
    }
    // The first contact that counts ends the scan, so the count rises by at most one a frame
    // however many contacts there are.
    return;
  }
  *blockedFrames = 0;
}

void Npc_ChooseSideStep(StrategyBlock* npc, Vector* out, uint32_t flags) {
  if (!out) return;
  *out = {};
  if (!npc || !npc->DynPtr || !npc->containingModule || !(flags & NpcBlockedBits)) return;
  const Matrix& m = npc->DynPtr->Orientation;
  // Despite its name, back is a quarter of the facing axis; subtracting it below tilts each side
  // step about 14 degrees backward.
  const Vector side = Row(m, 0), back = Divided(Row(m, 2), 4);
  *out = FreerOfTwo(npc, Unit(Minus(side, back)), Unit(Minus(Negated(side), back)));
}

int NearAi_DetectDirectionFlip(NpcNavigation* navigation, const Vector* target, const Vector* direction) {
  if (!navigation || !target || !direction) return 0;
  // Directions are compared only for exactly the same target point. A moved target, or a record
  // just cleared, starts the run afresh.
  const bool comparable = !IsZero(navigation->LastSteeringDirection) && !IsZero(*direction) &&
                          Vector_Equal(*target, navigation->LastSteeringTarget);
  const Fixed dot = comparable ? Vector_Dot(&navigation->LastSteeringDirection, direction) : 0;
  navigation->LastSteeringDirection = *direction;
  navigation->LastSteeringTarget = *target;
  if (!comparable || dot >= Reversal) {
    navigation->Reversals = 0;
    return 0;
  }
  // Steering A, then -A, then A toward one target: the first call only records, the second makes
  // Reversals 1, the third makes it 2 and returns 1. One call without a reversal in between would
  // reset the count.
  if (++navigation->Reversals > 1) {
    navigation->Reversals = 0;
    return 1;
  }
  return 0;
}

// ------------------------------------------------------------- avoidance

namespace {

// The marine's look at the ground ahead: a drop or a step of 1000 or more
// there is a wall, reported as a contact facing back along its facing.
bool GroundFallsAway(StrategyBlock* npc, Vector* normal) {
  const DynBlock* d = npc->DynPtr;
  const Vector facing = Row(d->Orientation, 2), down = Row(d->Orientation, 1);
  Vector from = d->Position;
  Target_PointOfStrategyBlock(npc, &from);
  from = Plus(from, Scaled(facing, GroundProbeAhead));
  Los_FirstHit(&down, &from, 0, npc->DisplayPtr);
  if (LosHit.Object) {
    const Vector below = Minus(LosHit.Point, d->Position);
    // Measured along the NPC's own down axis from its position: positive is lower, negative
    // higher. A hit 300 below is walkable, one 1200 below is a drop, and no hit at all also counts
    // as one.
    const int32_t offset = Vector_Dot(&below, &down);
    if (offset >= -GroundProbeStep && offset <= GroundProbeStep) return false;
  }
  *normal = Negated(facing);
  return true;
}

}  // namespace

int NearAi_DetectObstacle(StrategyBlock* npc, NpcAvoidance* avoidance) {
  if (!npc || !npc->DynPtr || !avoidance) return 0;
  const DynBlock* d = npc->DynPtr;
  CollisionReport ground{};
  // The ground contact lives on the stack and is linked in front of the real reports, so the loop
  // below treats both alike and the dynamics block's list is left unchanged.
  const bool probed = npc->BehaviourType == 9 && GroundFallsAway(npc, &ground.Normal);
  if (probed) ground.Next = d->Reports;
  const CollisionReport* reports = probed ? &ground : d->Reports;
  if (!reports) return 0;
  if (avoidance->Phase == 0) NearAi_ResetAvoidance(npc, avoidance);

  const Vector motion = Unit(d->Velocity);
  Vector sum{};
  bool counted = false;
  StrategyBlock* obstacle = nullptr;
  for (const CollisionReport* r = reports; r; r = r->Next) {
    if (Vector_Dot(&r->Normal, &motion) >= ContactFacingMotion) continue;
    // While side-stepping the first obstacle, only scenery and others count.
    if (avoidance->Phase == 1 && r->Obstacle && r->Obstacle == avoidance->Obstacle && !Object_IsScenery(r->Obstacle))
      continue;
    sum = Plus(sum, r->Normal);
    // The first counted contact names the obstacle, but scenery takes over from an object, which
    // gives the manoeuvre the longer distance to go.
    if (!counted)
      obstacle = r->Obstacle, counted = true;
    else if (!Object_IsScenery(obstacle) && Object_IsScenery(r->Obstacle))
      obstacle = r->Obstacle;
    if (IntactInanimate(r->Obstacle)) {
      const auto* data = static_cast<const InanimateData*>(r->Obstacle->DataPtr);
      // NPCs holding the creature ammunition smash an object of any kind, the others only kind 0.
      // Returning 0 drops the normals summed so far and leaves the phase alone, so the NPC keeps
      // its course.
      if (data->Kind == 0 || avoidance->SmashAmmo != SmashAmmoOther) {
        const int ammo = avoidance->SmashAmmo >= 0 && avoidance->SmashAmmo < NumAmmoTemplates ? avoidance->SmashAmmo
                                                                                               : SmashAmmoOther;
        Damage_ToObject(r->Obstacle, &AmmoTemplates[ammo].Profiles[Difficulty()], ONE_FIXED, nullptr);
        return 0;
      }
    }
  }
  if (!counted) return 0;
  switch (avoidance->Phase) {
    case 0: {
      avoidance->BlockedDirection = motion;
      avoidance->Obstacle = obstacle;
      // StartPosition is set only here; the second side step and the probe walk still measure
      // their distance from this first contact.
      avoidance->StartPosition = d->Position;
      avoidance->DistanceToGo = Object_IsScenery(obstacle) ? SceneryDistance : ObjectDistance;
      avoidance->Timer = PhaseTime;
      avoidance->ContactNormal = Unit(sum);
      NearAi_FirstAvoidanceDirection(npc, avoidance, &avoidance->ContactNormal);
      avoidance->Phase = 1;
      return 1;
    }
    case 1: {
      // Adding the first contact's normal keeps the second step clear of both walls: one facing x
      // and then one facing z give the diagonal between them.
      const Vector both = Unit(Plus(sum, avoidance->ContactNormal));
      NearAi_SecondAvoidanceDirection(npc, avoidance, &both);
      avoidance->Phase = 2;
      avoidance->Timer = PhaseTime;
      return 1;
    }
    default:
      avoidance->Timer = PhaseTime;
      NearAi_ChooseAvoidanceDirection(npc, avoidance);
      return 1;
  }
}

void NearAi_FirstAvoidanceDirection(StrategyBlock* npc, NpcAvoidance* avoidance, const Vector* normal) {
  if (!npc || !npc->DynPtr || !avoidance || !normal) return;
  Vector p, s;
  WallFrame(npc, *normal, &p, &s);
  // The first two candidates run along the wall either way, leaning about 14 degrees off it. The
  // third heads mostly along the normal and the fourth mostly against it.
  const Vector p4 = Divided(p, 4), s4 = Divided(s, 4);
  const Vector candidates[4] = {Unit(Plus(p4, s)), Unit(Minus(p4, s)), Unit(Minus(p, s4)),
                                Unit(Minus(Negated(p), s4))};
  const Vector& at = npc->DynPtr->Position;
  const Module* m = npc->containingModule;
  int32_t best = 0;
  // Stands as the answer when no candidate ends over the floor, so there is a direction to walk in
  // any case.
  avoidance->AvoidDirection = candidates[0];
  for (const Vector& c : candidates) {
    const int32_t free = Free(npc, at, c);
    if (free <= best) continue;
    // Only toward a point still over the room's floor.
    const Vector end = Plus(at, Scaled(c, free));
    if (!Module_ContainsPointLoose(m, &end) || Module_FindFloorPolygon(&end, m) < 0) continue;
    best = free;
    avoidance->AvoidDirection = c;
  }
}

void NearAi_SecondAvoidanceDirection(StrategyBlock* npc, NpcAvoidance* avoidance, const Vector* normal) {
  if (!npc || !npc->DynPtr || !avoidance || !normal) return;
  Vector p, s;
  WallFrame(npc, *normal, &p, &s);
  // The full p turns the step 45 degrees off the wall, half of it about 27, so repeated attempts
  // at the same corner can differ.
  const Vector lean = (Random_Next() & 0xFFFF) >= 32767 ? p : Divided(p, 2);
  avoidance->AvoidDirection = FreerOfTwo(npc, Unit(Plus(s, lean)), Unit(Plus(Negated(s), lean)));
}

void NearAi_ChooseAvoidanceDirection(StrategyBlock* npc, NpcAvoidance* avoidance) {
  if (!npc || !npc->DynPtr || !avoidance) return;
  const DynBlock* d = npc->DynPtr;
  const Vector g = Gravity(npc);
  Vector first = Row(d->Orientation, 2);
  const Fixed up = Vector_Dot(&first, &g);
  // Facing along gravity: the side axis does instead.
  if (up < -64999 || up > 64999) first = Row(d->Orientation, 0);
  first = WithoutComponent(first, g);
  avoidance->FirstProbeDirection = first;
  avoidance->ProbeDirection = first;
  avoidance->AvoidDirection = {};
  avoidance->BestProbeDirection = {};
  avoidance->BestFreeDistance = 0;
  // Zero means no ray has qualified yet; steps count from 1, and a negative one marks the opposite
  // ray.
  avoidance->BestProbeStep = 0;
  // The search is spread over several frames, so its rays start from this saved point even if the
  // NPC moves meanwhile.
  avoidance->ProbeOrigin = d->Position;
  avoidance->ProbeStep = 0;
  // A quaternion holds the half angle, here 11.25 degrees: 64276 is its cosine and 12785 its sine,
  // times 65536. The axis is gravity, so the probe direction stays level to it.
  const Quat turn = {ProbeTurnW, int32_t(int64_t(g.x) * ProbeTurnAxis / ONE_FIXED),
                     int32_t(int64_t(g.y) * ProbeTurnAxis / ONE_FIXED), int32_t(int64_t(g.z) * ProbeTurnAxis / ONE_FIXED)};
  Matrix_FromQuat(&turn, &avoidance->ProbeRotation);
  avoidance->Phase = 3;
}

int NearAi_AvoidanceProbe(StrategyBlock* npc, NpcAvoidance* avoidance) {
  if (!npc || !npc->DynPtr || !avoidance) return Avoidance_Failed;
  NpcAvoidance& a = *avoidance;
  // Each call casts one opposed pair and then turns by 22.5 degrees; nine calls take the line from
  // 0 to 180 degrees.
  if (a.ProbeStep < ProbeSteps) {
    const int k = ++a.ProbeStep;
    // A ray each way; one that meets something farther than the best so far is the best.
    const Vector ways[2] = {a.ProbeDirection, Negated(a.ProbeDirection)};
    for (int w = 0; w < 2; ++w) {
      const int32_t free = Free(npc, a.ProbeOrigin, ways[w]);
      // Rays that met nothing are ignored despite their long distance.
      if (LosHit.Object && free > a.BestFreeDistance) {
        a.BestFreeDistance = free;
        a.BestProbeStep = w == 0 ? k : -k;
        a.BestProbeDirection = ways[w];
      }
    }
    Vector_Rotate(&a.ProbeDirection, &a.ProbeRotation);
    return Avoidance_Going;
  }
  if (a.ProbeStep == ProbeSteps) {
    // A best distance of 1800 is under ProbeLeastFree, so the search gives up rather than walk
    // into a tight spot.
    if (a.BestProbeStep != 0 && a.BestFreeDistance >= ProbeLeastFree) {
      a.AvoidDirection = Unit(a.BestProbeDirection);
      a.ProbeStep = ProbeChosen;
      return Avoidance_Going;
    }
    NearAi_ResetAvoidance(npc, avoidance);
    return Avoidance_Failed;
  }
  // Walking the chosen direction.
  if (NearAi_DetectObstacle(npc, avoidance) == 1) {
    NearAi_ResetAvoidance(npc, avoidance);
    return Avoidance_Failed;
  }
  const Vector& at = npc->DynPtr->Position;
  const Vector fromStart = Minus(at, a.StartPosition), fromOrigin = Minus(at, a.ProbeOrigin);
  const int32_t walked = Vector_ApproxLength(&fromOrigin);
  // Once beyond DistanceToGo from the first contact, 1000 from the probe origin is enough.
  // Otherwise half the free distance must be covered, such as 2500 of 5000.
  const bool done = Vector_ApproxLength(&fromStart) > a.DistanceToGo ? walked > ProbeWalkedOff
                                                                     : walked > a.BestFreeDistance / 2;
  if (done) {
    NearAi_ResetAvoidance(npc, avoidance);
    return Avoidance_Done;
  }
  return Avoidance_Going;
}

int NearAi_AvoidObstacle(StrategyBlock* npc, NpcAvoidance* avoidance) {
  if (!npc || !npc->DynPtr || !avoidance) return Avoidance_Done;
  switch (avoidance->Phase) {
    case 0:
      NearAi_ResetAvoidance(npc, avoidance);
      return Avoidance_Done;
    case 1:
    case 2: {
      // This must come first: a new contact changes the direction and refills the timer, so
      // distance and time are judged only in frames without one.
      if (NearAi_DetectObstacle(npc, avoidance) == 1) return Avoidance_Going;
      const Vector away = Minus(npc->DynPtr->Position, avoidance->StartPosition);
      if (Vector_ApproxLength(&away) > avoidance->DistanceToGo) {
        NearAi_ResetAvoidance(npc, avoidance);
        return Avoidance_Done;
      }
      avoidance->Timer -= FrameTime;
      // Time ran out before the distance was covered, so the side steps are abandoned; phase 3
      // makes the next call cast the first probe rays.
      if (avoidance->Timer <= 0) NearAi_ChooseAvoidanceDirection(npc, avoidance);
      return Avoidance_Going;
    }
    case 3:
      return NearAi_AvoidanceProbe(npc, avoidance);
    default:
      return Avoidance_Going;
  }
}

void Npc_ProjectOntoGroundPlane(StrategyBlock* npc, Vector* v) {
  if (!npc || !npc->DynPtr || !v) return;
  *v = WithoutComponent(*v, Gravity(npc));
}
