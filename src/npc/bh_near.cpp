/*
 * Drives an Ozrak frame by frame through waiting, wandering, hunting, approaching, attacking,
 * pouncing and its other states. NearOzrak_Update clears the velocity, redraws the preferences on
 * think ticks and calls one state function, which sets velocity and sequence and may choose the
 * next state. The states share one OzrakStatus: Route, Navigation and Waypoints carry the path
 * from frame to frame, while StateTimer changes its meaning from state to state and must be set to
 * suit the one being entered. DynFlag_WorldGravity decides between floor and wall. Strikes can
 * turn a target or the creature itself into something else, so pointers and types are tested again
 * after them.
 */
#include "npc/bh_near.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons.h"
#include "kez/weapons_hud.h"
#include "net/netmsg.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_far.h"
#include "npc/bh_marin.h"
#include "npc/bh_ozrak.h"
#include "npc/marine_weapons.h"
#include "npc/npc_common.h"
#include "npc/npc_sequences.h"
#include "npc/npc_vectors.h"
#include "npc/squad.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

using namespace npc_vec;

namespace {

OzrakStatus* Status(StrategyBlock* sb) {
  // The cast holds only for behaviour type 4, so every entry point goes through here and does
  // nothing for a null or changed block.
  return sb && sb->BehaviourType == 4 ? static_cast<OzrakStatus*>(sb->DataPtr) : nullptr;
}

// The y of the creature's up axis: at most 62999 it clings to a wall or ceiling.
bool Upright(const StrategyBlock* sb) { return sb->DynPtr && sb->DynPtr->Orientation.m22 > 62999; }

// One lost leg is enough to force the creature down, but a lost foot is not: both feet must be
// gone.
bool MustCrawl(uint32_t wounds) {
  return (wounds & (OzrakWound_LeftLeg | OzrakWound_RightLeg)) ||
         (wounds & (OzrakWound_LeftFoot | OzrakWound_RightFoot)) == (OzrakWound_LeftFoot | OzrakWound_RightFoot);
}

bool Touching(const StrategyBlock* sb, const StrategyBlock* target) {
  for (const CollisionReport* r = sb->DynPtr ? sb->DynPtr->Reports : nullptr; r; r = r->Next)
    if (r->Obstacle == target) return true;
  return false;
}

constexpr Fixed Tween = ONE_FIXED / 4;
constexpr int32_t TurnRate = 4096;
// The three strike distances are staggered. A strike begins within 2000, still lands below 3000,
// and the attack is held up to 4000, so a target that steps back a little does not make the
// creature switch states on every frame.
constexpr int32_t StrikeRange = 2000;
constexpr int32_t StrikeReach = 3000;
constexpr int32_t AttackHold = 4000;
constexpr int32_t PounceNear = 3000;
constexpr int32_t DirectRange = 8000;
constexpr int32_t PounceReach = 12000;
constexpr int32_t TauntRange = 30000;
constexpr int32_t SightRange = 50000;
constexpr int32_t JumpChance = 13106;  // of 65536: one think tick in five
// Compared with the dot product of two unit vectors in 16.16: -60000 is about -0.92, so the target
// must lie within roughly 24 degrees of straight away from the surface.
constexpr int32_t LetGoDot = -60000;
constexpr int32_t LetGoImpulse = 8000;
constexpr int32_t LeapImpulse = 25000;
constexpr int SmashAmmo = 55;
constexpr Fixed PounceFactor = 49152;  // 0.75
constexpr uint32_t CrawlSpace = 0x80000000u;

bool AnyHandLost(uint32_t w) { return w & (OzrakWound_LeftHand | OzrakWound_RightHand); }
// A Warden stays off the walls, and so does a creature that has lost either hand.
bool ClimbingAllowed(const OzrakStatus* o) { return o->Kind != OzrakKind_Warden && !AnyHandLost(o->WoundFlags); }

// The floor flag: set keeps the creature on the floor under world gravity;
// clear lets it walk up walls and over ceilings.
void SetFloorFlag(StrategyBlock* sb, bool set) {
  if (set)
    sb->DynPtr->Flags |= DynFlag_WorldGravity;
  else
    sb->DynPtr->Flags &= ~DynFlag_WorldGravity;
}
bool FloorFlag(const StrategyBlock* sb) { return sb->DynPtr->Flags & DynFlag_WorldGravity; }
// Gives the creature its walls if it may climb and binds it to the floor if not, so a state can
// call it without looking at kind or wounds.
void FloorFromClimbing(StrategyBlock* sb, const OzrakStatus* o) { SetFloorFlag(sb, !ClimbingAllowed(o)); }

bool OnSurface(const StrategyBlock* sb) { return sb->DynPtr->Flags & DynFlag_OnGround; }
bool Burning(const StrategyBlock* sb) { return sb->Damage.Status & 1; }
bool InCrawlSpace(const StrategyBlock* sb) { return sb->containingModule && (sb->containingModule->Flags & CrawlSpace); }
bool Tweening(const OzrakStatus* o) { return o->Model.Flags & (HModelFlag_Tweening | HModelFlag_TweenFinished); }

// 1.0..1.875 s.
Fixed HuntingDelay() { return ((Random_Next() & 7) + 8) * 8192; }
// A 16-bit draw below n of 65535.
bool Chance(int32_t n) { return Random_Next() % 65535 < n; }
// Drawn on each call, so in a state that runs every frame the chance is per frame: 20 means about
// 16 percent each time.
bool ChanceIn128(int n) { return (Random_Next() & 127) < n; }

AIModule* OwnAI(const StrategyBlock* sb) { return sb->containingModule ? sb->containingModule->AIModulePtr : nullptr; }

bool IsPlayer(const StrategyBlock* sb) { return sb && PlayerDisplayBlock && PlayerDisplayBlock->Strategy == sb; }

int32_t DistanceTo(const StrategyBlock* sb, const StrategyBlock* target) {
  // A target without a dynamics block counts as endlessly far, so every test for being in range
  // fails without a check of its own.
  if (!target->DynPtr) return 0x7fffffff;
  return Vector_Distance(&sb->DynPtr->Position, &target->DynPtr->Position);
}

// Turns toward the target about the creature's up axis in the horizontal plane.
int FaceTarget(StrategyBlock* sb, const StrategyBlock* target) {
  // Nothing to turn to is reported as already facing, so a caller that waits for the turn is not
  // held up.
  if (!target || !target->DynPtr) return 1;
  Vector toward = Minus(target->DynPtr->Position, sb->DynPtr->Position);
  toward.y = 0;
  return Npc_TurnToFace(sb, &toward, TurnRate, nullptr);
}

void ClearWaypoints(OzrakStatus* o) { WaypointState_Clear(&o->Waypoints); }

// A marine NPC hunted by the creature sees it coming.
void MarineNotice(StrategyBlock* sb, OzrakStatus* o) {
  if (o->Target && o->Target->BehaviourType == 9) MarineSquad_NoticeTarget(o->Target, sb);
}

// Leaves the sequence and StateTimer to the caller. A WeaveTimer of 0 makes DirectApproach draw a
// new weave on its first step on a surface.
void ToApproaching(StrategyBlock* sb, OzrakStatus* o) {
  NpcNavigation_Clear(&o->Navigation);
  Ozrak_SetState(sb, OzrakState_Approaching);
  ClearWaypoints(o);
  o->WeaveTimer = 0;
}

// Keeps Target, Navigation and HuntModule, so a hunt that was broken off can go on where it was.
void ToHunting(StrategyBlock* sb, OzrakStatus* o) {
  Ozrak_SetState(sb, OzrakState_Hunting);
  o->StateTimer = HuntingDelay();
  ClearWaypoints(o);
}

void ToWandering(StrategyBlock* sb, OzrakStatus* o) {
  NpcNavigation_Clear(&o->Navigation);
  // Hunting and retreating write Route.Point as well, so the old route is dropped before wandering
  // reads it.
  NpcRoute_Clear(&o->Route);
  Ozrak_SetState(sb, OzrakState_Wandering);
  ClearWaypoints(o);
  o->StateTimer = 0;
}

// Standing still: waiting in the stand or crouch pose for a hunting delay.
void ToWaiting(StrategyBlock* sb, OzrakStatus* o) {
  Ozrak_SetState(sb, OzrakState_Waiting);
  o->StateTimer = HuntingDelay();
  ClearWaypoints(o);
  // Sequence type 3 is the crouched pose and type 2 the standing one, as in
  // NearOzrak_StandSequence.
  Ozrak_PlaySequence(sb, o->Crouched ? 3 : 2, 0, ONE_FIXED / 2, Tween);
}

void SetCrouch(StrategyBlock* sb, OzrakStatus* o, int crouched) {
  o->Crouched = crouched;
  Ozrak_PlayMoveSequence(sb);
}

void StartAvoiding(StrategyBlock* sb, OzrakStatus* o, uint32_t flags) {
  // Cleared before the side step is chosen, because the chosen direction is stored inside
  // Navigation.
  NpcNavigation_Clear(&o->Navigation);
  // A reversal reports no contact: it side-steps as if blocked.
  if (!(flags & NpcBlockedBits)) flags |= NpcBlocked;
  Npc_ChooseSideStep(sb, &o->Navigation.SideStepDirection, flags);
  o->StateTimer = 2 * ONE_FIXED;
  Ozrak_SetState(sb, OzrakState_Avoiding);
}

void Smash(StrategyBlock* obstacle) {
  if (obstacle) FLOW(Damage_ToObject)(obstacle, &hudweapon::AmmoProfile(SmashAmmo), ONE_FIXED, nullptr);
}

// Walks toward the point through the module portals; a block or a
// reversal starts the avoidance, a breakable obstacle is smashed.
void RouteStep(StrategyBlock* sb, OzrakStatus* o, const Vector& point) {
  Vector direction{};
  NearAi_SteerToTarget(sb, &direction, &point, &o->Waypoints);
  NpcMovement_SetVelocity(sb, &direction, o->MaxSpeed);
  uint32_t flags = 0;
  StrategyBlock* obstacle = nullptr;
  NearAi_CheckBlocked(sb, &o->Navigation.BlockedFrames, &flags, &obstacle);
  // Brushing against its own kind is enough for a side step here, whereas
  // NearOzrak_StateApproaching lets it pass and side-steps for a block only.
  if (flags & (NpcBlocked | NpcBrushedOwnKind)) {
    StartAvoiding(sb, o, flags);
    return;
  }
  if (flags & NpcBlockedBreakable) Smash(obstacle);
  if (NearAi_DetectDirectionFlip(&o->Navigation, &point, &direction)) StartAvoiding(sb, o, flags);
}

// A creature clinging to a surface lets go when its target lies straight
// away from that surface (below it on a ceiling).
void LetGoTest(StrategyBlock* sb, const Vector& direction) {
  DynBlock* d = sb->DynPtr;
  // Only a creature that is climbing in the viewer's module lets go; anywhere else it stays on its
  // surface.
  if (FloorFlag(sb) || sb->containingModule != ViewerModule) return;
  const Vector unit = Unit(direction);
  if (Vector_Dot(&unit, &d->GravityDirection) >= LetGoDot) return;
  SetFloorFlag(sb, true);
  // While clinging, GravityDirection points into the surface, so subtracting it pushes the
  // creature off. World gravity, switched on just before, does the rest.
  d->Impulse = Minus(d->Impulse, Scaled(d->GravityDirection, LetGoImpulse));
  d->SurfaceTimer = 0;
}

// The close approach: straight at the aim point, weaving from side to side
// while on a surface.
void DirectApproach(StrategyBlock* sb, OzrakStatus* o, const Vector& aim) {
  DynBlock* d = sb->DynPtr;
  // The aim is taken into the creature's own frame, so the walk lies in the plane of its surface,
  // be it floor, wall or ceiling.
  Vector local = Minus(aim, d->Position);
  Matrix toLocal = d->Orientation;
  Matrix_Transpose(&toLocal);
  Vector_Rotate(&local, &toLocal);
  const int32_t length = Vector_Distance(&aim, &d->Position);
  Vector velocity{};
  // In the air the walking velocity stays zero, which leaves the flight to impulse and gravity.
  if (OnSurface(sb)) {
    if (o->WeaveTimer <= 0) {
      o->WeaveDistance = length;
      // An even number from -16384 to 16382. The sign decides which side the weave swings to
      // first.
      o->WeaveAmplitude = ((Random_Next() & 0x3fff) * 2) - 16384;
      o->WeaveTimer = 3 * ONE_FIXED;
    } else {
      o->WeaveTimer -= FrameTime;
    }
    // Where the weave began (distance 0) or at the aim point itself there is
    // no phase to take, and at the aim point no direction to walk in.
    Fixed e = 0;
    if (length > 0 && o->WeaveDistance > 0) {
      // The phase is 1024, a quarter of the 4096 steps, where the weave began and 0 at the target,
      // so the sideways part grows from nothing to the full amplitude. Halfway there the phase is
      // 512, and an amplitude of 10000 gives about 7071. The mask keeps the index in the table if
      // the target runs off and the distance grows.
      const size_t phase = size_t((int64_t(length) * 1024 / o->WeaveDistance) & 4095);
      e = Fixed(int64_t(CosineTable[phase]) * o->WeaveAmplitude / ONE_FIXED);
    }
    if (length > 0) {
      const int32_t speed = o->MaxSpeed;
      // Speed acts along the line to the aim and e across it. For a local aim of (3000, 0, 4000),
      // a length of 5000, a speed of 1000 and an e of 500, x is 600 - 400 = 200 and z is 300 + 800
      // = 1100. The length includes the height, so a target far above or below slows the walk.
      velocity.x = Fixed_MulDiv(speed, local.x, length) - Fixed_MulDiv(e, local.z, length);
      velocity.z = Fixed_MulDiv(e, local.x, length) + Fixed_MulDiv(speed, local.z, length);
    }
  }
  Vector toTarget = Minus(aim, d->Position);
  LetGoTest(sb, toTarget);
  // Back from the creature's frame to the world, which is what the dynamics block expects.
  Vector_Rotate(&velocity, &d->Orientation);
  d->Velocity = velocity;
  Npc_TurnToFace(sb, &velocity, TurnRate, nullptr);
}

void PlayVoice(StrategyBlock* sb, OzrakStatus* o, int category) {
  // A voice handle of 0 or more means that the creature is still speaking; a new cry does not cut
  // it short and is not sent over the network either.
  if (o->Voice >= 0) return;
  Voice_PlayOzrak(o->Kind, category, 0, &o->Voice, &sb->DynPtr->Position);
  if (Kez.NetworkMode != 0) NetMsg_AddOzrakVoice(o->Kind, category, 0, &sb->DynPtr->Position);
}

// The offset from `from` to `to`, taken into the frame, points back along
// its forward axis within 45 degrees: -z larger than |x| and |y|.
bool Faces(const Matrix& frame, const Vector& from, const Vector& to) {
  Vector v = Minus(to, from);
  Matrix toLocal = frame;
  Matrix_Transpose(&toLocal);
  Vector_Rotate(&v, &toLocal);
  // Compared in 64 bits so that negating the lowest value cannot overflow. The border of 45
  // degrees itself does not count.
  return v.z < 0 && -int64_t(v.z) > std::llabs(v.x) && -int64_t(v.z) > std::llabs(v.y);
}

constexpr int PlayerFlamer = 3;
constexpr int MarineFlameThrower = 1;
constexpr int MarineCivilianFlamer = 8;

bool FlamerFiring(const StrategyBlock* target) {
  if (IsPlayer(target)) {
    const PlayerStatus* p = PlayerStatusPtr;
    // A slot outside the table, or a player of another species than 0, cannot be firing a flamer.
    // The range test must come before the slot is used as an index.
    if (Kez.PlayerSpecies != 0 || !p || p->CurrentSlot < 0 || p->CurrentSlot >= NumWeaponSlots) return false;
    return p->Slots[p->CurrentSlot].WeaponId == PlayerFlamer && p->Slots[p->CurrentSlot].State == 1;
  }
  if (target->BehaviourType != 9 || !target->DataPtr) return false;
  const auto* m = static_cast<const MarineStatus*>(target->DataPtr);
  return m->Weapon && (m->Weapon->Id == MarineFlameThrower || m->Weapon->Id == MarineCivilianFlamer) &&
         m->State == MarineState_Firing;
}

// The -1 ends the list. NearOzrak_StartTaunt collects the subtypes that the model has into an
// array of four, so a longer list needs a larger array there.
const int TauntSubtypes[] = {15, 33, 34, 35, -1};

}  // namespace

void Ozrak_PlaySequence(StrategyBlock* sb, int type, int subtype, Fixed length, Fixed tween) {
  OzrakStatus* o = Status(sb);
  if (!o || !o->Model.SectionRoot) return;
  // A length below 1 asks for the sequence's natural length. RequestedLength is then noted as 1.0,
  // not as that natural length.
  if (length < 1) {
    o->RequestedLength = ONE_FIXED;
    length = HModel_NaturalLength(o->Model.TemplateRoot, type, subtype);
  } else {
    o->RequestedLength = length;
  }
  // A factor of 0 marks a sequence the creature never scales.
  const Fixed factor = Ozrak_SequenceTimeScale(sb, type, subtype);
  // A slower creature gets a longer sequence: half a second at a factor of 0.75 becomes about 0.67
  // s. RequestedLength keeps the unscaled value.
  if (factor != ONE_FIXED && factor != 0) length = Fixed_Div(length, factor);
  if (tween > 0)
    HModel_TweenToSequence(&o->Model, tween, type, subtype, length, 1);
  else
    HModel_SetSequence(&o->Model, type, subtype, length);
  // The length already scaled is sent, so the other side need not know the factor.
  if (Kez.NetworkMode != 0) NetMsg_AddCreatureSequence(sb, type, subtype, length, tween);
  o->Model.Flags |= HModelFlag_Playing;
}

void Ozrak_TweenSequence(StrategyBlock* sb, int type, int subtype, Fixed length) {
  Ozrak_PlaySequence(sb, type, subtype, length, ONE_FIXED / 4);
}

int NearOzrak_ShouldCrawl(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return 0;
  // The tests run from what forces a crawl down to mere taste, and the first that applies decides.
  // A wall, a crawl space or lost legs win even during an attack.
  if (!Upright(sb) || (sb->containingModule && (sb->containingModule->Flags & 0x80000000u))) return 1;
  if (MustCrawl(o->WoundFlags)) return 1;
  // Attacking, or having lost both arms, keeps the creature up, overriding the flagged link and
  // the preference below.
  if (o->State == OzrakState_Attacking ||
      (o->WoundFlags & (OzrakWound_LeftArm | OzrakWound_RightArm)) == (OzrakWound_LeftArm | OzrakWound_RightArm))
    return 0;
  if (o->MayClimb && Waypoint_NextLinkFlagged()) return 1;
  // CrawlPreference may be any nonzero number, as a Warden's is flipped bit by bit, so it is
  // turned into 0 or 1.
  return o->CrawlPreference ? 1 : 0;
}

int NearOzrak_TargetVisible(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !o->Target) return 0;
  const int type = o->Target->BehaviourType;
  // Targets of types 1 to 3 count as visible wherever they are, unless the player's species is 2.
  // For the others the modules decide, not a line of sight.
  if (type >= 1 && type <= 3) return Kez.PlayerSpecies != 2;
  const Module* own = sb->containingModule;
  const Module* theirs = o->Target->containingModule;
  return own && theirs && (own == theirs || Module_InVisibilityList(own, theirs)) ? 1 : 0;
}

void Ozrak_StartStrike(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  const AttackSequence* row = nullptr;
  if (o->Target && HModel_HasSequence(&o->Model, OzrakSpecialStrike.SequenceType, OzrakSpecialStrike.SequenceSubtype)) {
    Vector from, to;
    Target_PointOfStrategyBlock(sb, &from);
    Target_PointOfStrategyBlock(o->Target, &to);
    Vector direction = {to.x - from.x, to.y - from.y, to.z - from.z};
    Vector_NormaliseFixed(&direction);
    DynBlock* d = sb->DynPtr;
    // On the floor the gravity direction is set to straight down first, since the dot product
    // below has to measure the slope of the attack against it.
    if (d->Flags & DynFlag_WorldGravity) d->GravityDirection = {0, ONE_FIXED, 0};
    // 16962 is about 0.26 in 16.16, the cosine of 75 degrees, so the target must lie at least 15
    // degrees below the creature's level as gravity sees it. It must be in contact too.
    if (Vector_Dot(&direction, &d->GravityDirection) > 16962 && Touching(sb, o->Target)) row = &OzrakSpecialStrike;
  }
  if (!row) row = OzrakAttack_ChooseRandom(&o->Model, o->WoundFlags, o->Crouched);
  // With no fitting row, both the running sequence and the old AttackRow stay as they are.
  if (!row) return;
  Ozrak_PlaySequence(sb, row->SequenceType, row->SequenceSubtype, row->Length, row->TweenTime);
  o->AttackRow = row;
}

// ------------------------------------------------------------ queries

int NearOzrak_MustCrawl(const StrategyBlock* sb) {
  const auto* o = sb && sb->BehaviourType == 4 ? static_cast<const OzrakStatus*>(sb->DataPtr) : nullptr;
  return o && MustCrawl(o->WoundFlags) ? 1 : 0;
}

int NearOzrak_TargetReachable(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !o->Target || !o->Target->containingModule) return 0;
  if (IsPlayer(o->Target) && Kez.PlayerSpecies == 2) return 0;
  AIModule* own = OwnAI(sb);
  AIModule* theirs = o->Target->containingModule->AIModulePtr;
  // Without an AI module on both sides there is no route to look for, and the target counts as out
  // of reach.
  if (!own || !theirs) return 0;
  return NearAi_RouteToward(own, theirs, 4, 1, 1) ? 1 : 0;
}

int NearOzrak_FacedByFlamer(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !o->Target || !o->Target->DynPtr || !sb->DynPtr || !FlamerFiring(o->Target)) return 0;
  Vector own = sb->DynPtr->Position, theirs = o->Target->DynPtr->Position;
  Target_PointOfStrategyBlock(sb, &own);
  Target_PointOfStrategyBlock(o->Target, &theirs);
  // Both must face each other, each within 45 degrees. The offset handed to Faces runs from the
  // one looked at to the one looking, which makes z negative when it lies ahead.
  return Faces(sb->DynPtr->Orientation, theirs, own) && Faces(o->Target->DynPtr->Orientation, own, theirs) ? 1 : 0;
}

int NearOzrak_StrikeAmmoId(int32_t kind, int ammo) {
  // Rows are kinds and columns strike slots. The ammo is found in the row of kind 0 and exchanged
  // for the same column of the creature's kind: 35 becomes 39 for kind 1 and 42 for kind 2. Ids or
  // kinds outside the table come back unchanged.
  static const int ByKind[3][3] = {{32, 35, 36}, {37, 39, 38}, {40, 42, 41}};
  if (kind < 0 || kind > 2) return ammo;
  for (int slot = 0; slot < 3; ++slot)
    if (ByKind[0][slot] == ammo) return ByKind[kind][slot];
  return ammo;
}

// ------------------------------------------------------------ sequences

int NearOzrak_CrawlSequenceIndex(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  // Off the upright, on walls and ceilings, the plain crawl 0 is used. Upright it is 13 when
  // wounds force the crawl and 14 when not, each only if the model has it.
  if (!o || !Upright(sb)) return 0;
  if (MustCrawl(o->WoundFlags)) return HModel_HasSequence(&o->Model, 1, 13) ? 13 : 0;
  return HModel_HasSequence(&o->Model, 1, 14) ? 14 : 0;
}

void Ozrak_PlayMoveSequence(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  if (o->Crouched)
    Ozrak_PlaySequence(sb, 1, NearOzrak_CrawlSequenceIndex(sb), ONE_FIXED / 4, Tween);
  else
    Ozrak_PlaySequence(sb, 0, 0, ONE_FIXED / 2, Tween);
  // The speed is worked out anew after each change of pose, and MaxSpeed then serves the states
  // that walk.
  Ozrak_RunSpeed(sb);
}

void NearOzrak_StandSequence(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !o->Model.SectionRoot) return;
  const int type = o->Crouched ? 3 : 2;
  // Called on every frame of standing still, so the pose must not be started again while it is
  // already playing.
  if (o->Model.SequenceType == type && o->Model.SequenceSubtype == 0) return;
  o->RequestedLength = ONE_FIXED;
  const Fixed length = HModel_NaturalLength(o->Model.TemplateRoot, type, 0);
  HModel_TweenToSequence(&o->Model, ONE_FIXED / 8, type, 0, length, 1);
  if (Kez.NetworkMode != 0) NetMsg_AddCreatureSequence(sb, type, 0, length, ONE_FIXED / 8);
  o->Model.Flags |= HModelFlag_Playing;
}

void NearOzrak_UpdateMoveSequence(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  const DynBlock* d = sb->DynPtr;
  // Less than 100 units a second counts as standing: in a frame of 0.1 s that is under 10 units. A
  // creature held up by an obstacle therefore stops running on the spot.
  if (Vector_Distance(&d->Position, &d->PrevPosition) < int32_t(int64_t(FrameTime) * 100 / ONE_FIXED)) {
    NearOzrak_StandSequence(sb);
    return;
  }
  const int type = o->Crouched ? 1 : 0;
  // The expected crawl is worked out each time, so a new wound or a change from floor to wall
  // switches the sequence in mid-run.
  const int subtype = o->Crouched ? NearOzrak_CrawlSequenceIndex(sb) : 0;
  if (o->Model.SequenceType != type || o->Model.SequenceSubtype != subtype) Ozrak_PlayMoveSequence(sb);
}

// ------------------------------------------------------------ actions

void Ozrak_SetState(StrategyBlock* sb, int32_t s) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  // Setting the same state again is not traced, and nothing else is reset, so callers must clear
  // timers and paths themselves.
  if (o->State != s) Npc_TraceState(sb, s);
  o->State = s;
}

void Ozrak_ReportMissingEntry(StrategyBlock* sb, const AIModule* into, int naming, int line) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  const AIModule* own = OwnAI(sb);
  // Once per pair: a creature stuck before the gap would write it every frame.
  if (o->ReportedEntryFrom == own && o->ReportedEntryInto == into) return;
  o->ReportedEntryFrom = own;
  o->ReportedEntryInto = into;
  dx_line_log(line, "bh_near");
  if (naming) {
    char a[5], b[5];
    dx_strf_log("This assert is a busted adjacency!\nNo EP between %s and %s.", AIModule_Name(own, a),
                AIModule_Name(into, b));
  } else {
    dx_strf_log("This assert is a busted adjacency!");
  }
}

void NearOzrak_RollPouncePreference(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  if (!o->CanPounce) {
    o->PouncePreference = 0;
    return;
  }
  switch (o->Kind) {
    // The odds are about three in four for a Vorrozrak and one in four for the default kinds. A
    // Warden that prefers to crawl always wants to pounce, and otherwise has three in four.
    case OzrakKind_Vorrozrak: o->PouncePreference = Chance(49152); break;
    case OzrakKind_Warden: o->PouncePreference = o->CrawlPreference ? 1 : Chance(49152); break;
    default: o->PouncePreference = Chance(16384); break;
  }
}

void NearOzrak_PlayAttackSound(StrategyBlock* sb) {
  if (OzrakStatus* o = Status(sb); o && sb->DynPtr) PlayVoice(sb, o, 4);
}

void NearOzrak_PlayTauntVoice(StrategyBlock* sb) {
  if (OzrakStatus* o = Status(sb); o && sb->DynPtr) PlayVoice(sb, o, 5);
}

void NearOzrak_Attack(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !o->Target || !o->AttackRow || !sb->DynPtr) return;
  for (int slot = 0; slot < 3; ++slot) {
    // Keyframe bits 2, 4 and 8 mark the moments at which slots 0, 1 and 2 strike. Bit 1 is the end
    // of the strike and is read by NearOzrak_StateAttacking.
    if (!(o->Model.KeyframeFlags & (2u << slot))) continue;
    StrategyBlock* target = o->Target;
    // An earlier strike this frame may have killed it into a corpse.
    if (!target || !target->DynPtr || DistanceTo(sb, target) >= StrikeReach) continue;
    const Vector offset = Minus(target->DynPtr->Position, sb->DynPtr->Position);
    Vector local{};
    Object_WorldToLocal(target, &offset, &local);
    const DamageProfile* profile = &hudweapon::AmmoProfile(NearOzrak_StrikeAmmoId(o->Kind, o->AttackRow->StrikeAmmo[slot]));
    // A target with a displayed model is hit at a place on its body; one without takes the damage
    // as a whole.
    if (target->DisplayPtr && target->DisplayPtr->HModel)
      Damage_ToHitLocation(target, profile, ONE_FIXED, sb, &local);
    else
      FLOW(Damage_ToObject)(target, profile, ONE_FIXED, &local);
    // The damage can come back on the creature and change its type. From then on o must not be
    // touched, and the callers make the same test.
    if (sb->BehaviourType != 4) return;
  }
}

int NearOzrak_StartTaunt(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return 0;
  int type = 3, subtype = 10;
  if (MustCrawl(o->WoundFlags)) {
    if (!HModel_HasSequence(&o->Model, 3, 10)) return 0;
  } else {
    int had[4], n = 0;
    for (const int* t = TauntSubtypes; *t >= 0; ++t)
      if (HModel_HasSequence(&o->Model, 2, *t)) had[n++] = *t;
    if (n == 0) return 0;
    type = 2;
    subtype = had[Random_Next() % n];
  }
  Ozrak_PlaySequence(sb, type, subtype, -1, ONE_FIXED / 8);
  // Without the loop flags the taunt runs out, which is what Ozrak_StepTaunting waits for.
  o->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
  Ozrak_SetState(sb, OzrakState_Taunting);
  o->StateTimer = 0;
  if (ChanceIn128(10)) NearOzrak_PlayTauntVoice(sb);
  return 1;
}

void NearOzrak_EnterApproaching(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  ToApproaching(sb, o);
  Ozrak_PlaySequence(sb, o->Crouched ? 1 : 0, 0, ONE_FIXED / 2, Tween);
  Ozrak_RunSpeed(sb);
  o->StateTimer = 0;
}

void NearOzrak_CheckPounce(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  StrategyBlock* target = o->Target;
  if (!target) {
    ToHunting(sb, o);
    return;
  }
  // Since y grows downward, the target may lie at most 1000 units lower than the creature. It must
  // also be displayed, within PounceReach, and the wounds must not force a crawl.
  bool going = target->DisplayPtr && target->DynPtr && !MustCrawl(o->WoundFlags) &&
               target->DynPtr->Position.y - sb->DynPtr->Position.y <= 1000 && DistanceTo(sb, target) <= PounceReach;
  if (going) {
    Vector aim = target->DynPtr->Position;
    Target_PointOfDisplayBlock(target->DisplayPtr, &aim);
    going = Vector_Distance(&aim, &sb->DynPtr->Position) <= SightRange &&
            Los_PointSeesObject(target->DisplayPtr, sb->DisplayPtr, &sb->DynPtr->Position);
  }
  if (going) {
    // As long as the creature has not turned to the target, the model is told to stop after its
    // tween, so the leap does not begin in the wrong direction.
    if (FaceTarget(sb, target))
      o->Model.Flags &= ~HModelFlag_StopAfterTween;
    else
      o->Model.Flags |= HModelFlag_StopAfterTween;
    return;
  }
  // The pounce is off: back to approaching with a clean path and both timers at 0.
  NpcNavigation_Clear(&o->Navigation);
  Ozrak_SetState(sb, OzrakState_Approaching);
  Ozrak_PlayMoveSequence(sb);
  o->StateTimer = o->WeaveTimer = 0;
}

// ------------------------------------------------------------ states

namespace {

void StateWaiting(StrategyBlock* sb, OzrakStatus* o) {
  FloorFromClimbing(sb, o);
  NearOzrak_StandSequence(sb);
  // A reachable target is tested first, then one merely visible, so the creature goes for the
  // strongest lead it has.
  if (NearOzrak_TargetReachable(sb)) {
    ToApproaching(sb, o);
    Ozrak_PlayMoveSequence(sb);
    o->StateTimer = 0;
    MarineNotice(sb, o);
    return;
  }
  if (NearOzrak_TargetVisible(sb)) ToHunting(sb, o);
  o->StateTimer -= FrameTime;
  if (o->StateTimer <= 0) {
    ToWandering(sb, o);
    Ozrak_PlayMoveSequence(sb);
  }
}

void StateAvoiding(StrategyBlock* sb, OzrakStatus* o) {
  NpcMovement_SetVelocity(sb, &o->Navigation.SideStepDirection, o->MaxSpeed);
  NearOzrak_UpdateMoveSequence(sb);
  o->StateTimer -= FrameTime;
  uint32_t flags = 0;
  StrategyBlock* obstacle = nullptr;
  NearAi_CheckBlocked(sb, &o->Navigation.BlockedFrames, &flags, &obstacle);
  // The side step lasts until a new contact is reported or the 2 s of StartAvoiding have run out.
  if (!(flags & NpcBlockedReport) && o->StateTimer > 0) return;
  if (NearOzrak_TargetReachable(sb)) {
    ToApproaching(sb, o);
    o->StateTimer = 0;
    MarineNotice(sb, o);
  } else if (NearOzrak_TargetVisible(sb)) {
    ToHunting(sb, o);
  } else {
    ToWandering(sb, o);
  }
}

void StateJumping(StrategyBlock* sb, OzrakStatus* o) {
  // World gravity has to act during the flight, even for a creature that climbs. Climbing is given
  // back only after the landing below.
  SetFloorFlag(sb, true);
  // Any contact ends the jump, not only ground under the feet, so a leap against a wall can go
  // over into clinging to it.
  if (!OnSurface(sb) && !sb->DynPtr->Reports) return;
  // It lands low, ready to crawl at once.
  o->Crouched = 1;
  Ozrak_PlayMoveSequence(sb);
  ClearWaypoints(o);
  FloorFromClimbing(sb, o);
  ToApproaching(sb, o);
  o->StateTimer = 0;
}

// The hunt or retreat that leads nowhere: back to hunting, or wandering.
void LeaveForHunting(StrategyBlock* sb, OzrakStatus* o) {
  Ozrak_SetState(sb, OzrakState_Hunting);
  o->WeaveTimer = 0;
  ClearWaypoints(o);
}

}  // namespace

void NearOzrak_StateApproaching(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  DynBlock* d = sb->DynPtr;
  StrategyBlock* target = o->Target;
  if (!target || !target->DynPtr) {
    NearOzrak_UpdateMoveSequence(sb);
    ToHunting(sb, o);
    return;
  }
  const int32_t distance = DistanceTo(sb, target);
  NearOzrak_UpdateMoveSequence(sb);

  Vector aim = target->DynPtr->Position;
  int needCrawl = 0;
  const bool close = distance < DirectRange;
  if (close) {
    Target_PointOfStrategyBlock(target, &aim);
    // Near the target the creature may use walls and ceilings; further off it is kept on the floor
    // while it follows the modules.
    FloorFromClimbing(sb, o);
  } else {
    Npc_TargetPointViaModules(sb, target, &aim, &needCrawl, 1);
    SetFloorFlag(sb, true);
  }
  const AIModule* own = OwnAI(sb);
  // A module with waypoints is steered through even at close range, as the straight line of
  // DirectApproach takes no notice of them.
  if (close && !(own && own->Waypoints)) {
    DirectApproach(sb, o, aim);
  } else {
    Vector direction{};
    NearAi_SteerToTarget(sb, &direction, &aim, &o->Waypoints);
    // A flagged link on the route lifts the rule of staying on the floor, for a creature that may
    // climb at all.
    if (Waypoint_NextLinkFlagged() && o->MayClimb) FloorFromClimbing(sb, o);
    NpcMovement_SetVelocity(sb, &direction, o->MaxSpeed);
    o->WeaveTimer = 0;
    LetGoTest(sb, direction);
  }

  // needCrawl comes from the way through the modules and is always 0 at close range. It must be
  // gone, along with the other reasons for crawling, before the creature rises.
  if (o->Crouched && !needCrawl && !NearOzrak_ShouldCrawl(sb))
    SetCrouch(sb, o, 0);
  else if (!o->Crouched && (needCrawl || NearOzrak_ShouldCrawl(sb)))
    SetCrouch(sb, o, 1);

  if (!Burning(sb) && distance < TauntRange && Upright(sb) && OnSurface(sb) && NearOzrak_FacedByFlamer(sb) &&
      NearOzrak_StartTaunt(sb))
    return;

  if (distance > DirectRange) {
    if (o->ThinkFlag && (Random_Next() & 0xffff) < JumpChance && o->CanJump && Upright(sb) &&
        !MustCrawl(o->WoundFlags)) {
      d->Velocity = {};
      // Up and forward in the creature's own frame. Only the direction counts, as the vector is
      // brought to unit length and then to LeapImpulse times the time scale.
      Vector impulse = {0, -10000, 20000};
      Vector_Rotate(&impulse, &d->Orientation);
      d->Impulse = Scaled(Unit(impulse), int64_t(LeapImpulse) * Ozrak_SequenceTimeScale(sb, 0, 0) / ONE_FIXED);
      Ozrak_SetState(sb, OzrakState_Jumping);
      o->StateTimer = 0;
      Ozrak_PlaySequence(sb, 0, 3, ONE_FIXED / 2, Tween);
      return;
    }
  } else if (distance >= PounceNear) {
    // Even without the preference, a target more than 2000 units higher up makes the creature
    // pounce, unless its module has waypoints.
    const bool wants = o->PouncePreference ||
                       (!(own && own->Waypoints) && d->Position.y - target->DynPtr->Position.y > 2000);
    if (wants && Upright(sb) && OnSurface(sb) && !InCrawlSpace(sb) && !MustCrawl(o->WoundFlags) &&
        Ozrak_SequenceTimeScale(sb, 0, 0) >= PounceFactor && target->DisplayPtr) {
      Vector point = target->DynPtr->Position;
      Target_PointOfDisplayBlock(target->DisplayPtr, &point);
      // The leap goes in a straight line, so it needs a free view of the aim point and not just
      // visible modules.
      if (Vector_Distance(&point, &d->Position) <= SightRange &&
          Los_PointSeesObject(target->DisplayPtr, sb->DisplayPtr, &d->Position)) {
        const AttackSequence* row = OzrakSequence_ChooseRandom(&o->Model, o->WoundFlags, o->Crouched);
        // If no row fits the standing pose, one for the crouched pose is tried before the pounce
        // is given up.
        if (!row && !o->Crouched) row = OzrakSequence_ChooseRandom(&o->Model, o->WoundFlags, 1);
        if (row) {
          Ozrak_PlaySequence(sb, row->SequenceType, row->SequenceSubtype, row->Length, row->TweenTime);
          o->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
          o->AttackRow = row;
          // A StateTimer of 0 tells NearOzrak_StatePouncing that the creature has yet to take off.
          o->StateTimer = 0;
          Ozrak_SetState(sb, OzrakState_Pouncing);
          return;
        }
      }
    }
  }

  if (distance <= StrikeRange && Waypoint_CheckLastRoute(sb)) {
    // The state is set first because NearOzrak_ShouldCrawl looks at it: for an attacker only
    // surface, crawl space and leg wounds still count. Crouched then has to be settled before
    // Ozrak_StartStrike, which chooses its row by it.
    Ozrak_SetState(sb, OzrakState_Attacking);
    o->StateTimer = ONE_FIXED / 2;
    if (o->Crouched && !NearOzrak_ShouldCrawl(sb)) o->Crouched = 0;
    Ozrak_StartStrike(sb);
    d->Velocity = {};
    return;
  }
  if (!NearOzrak_TargetVisible(sb)) {
    ToWaiting(sb, o);
    d->Velocity = {};
    return;
  }
  if (!NearOzrak_TargetReachable(sb)) ToHunting(sb, o);

  uint32_t flags = 0;
  StrategyBlock* obstacle = nullptr;
  NearAi_CheckBlocked(sb, &o->Navigation.BlockedFrames, &flags, &obstacle);
  if (flags & NpcBlocked) {
    StartAvoiding(sb, o, flags);
    return;
  }
  if (flags & NpcBlockedBreakable) Smash(obstacle);
  if ((flags & NpcBlockedReport) && !(flags & NpcBrushedOwnKind)) o->Target = nullptr;
  // The velocity set above is read back as the heading, since the two ways of walking, direct and
  // steered, do not share a direction variable.
  const Vector heading = Unit(d->Velocity);
  if (NearAi_DetectDirectionFlip(&o->Navigation, &aim, &heading)) {
    StartAvoiding(sb, o, flags);
    return;
  }
  if (ChanceIn128(20)) NearOzrak_PlayAttackSound(sb);
}

void NearOzrak_StateHunting(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  SetFloorFlag(sb, true);
  // The pose is settled before the walls are allowed: only a crouched creature may climb during
  // the hunt.
  const int crawl = NearOzrak_ShouldCrawl(sb);
  if (o->Crouched && !crawl)
    SetCrouch(sb, o, 0);
  else if (!o->Crouched && crawl)
    SetCrouch(sb, o, 1);
  NearOzrak_UpdateMoveSequence(sb);
  if (o->Crouched) FloorFromClimbing(sb, o);
  if (NearOzrak_TargetReachable(sb)) {
    ToApproaching(sb, o);
    MarineNotice(sb, o);
    return;
  }
  AIModule* own = OwnAI(sb);
  // The chosen module is kept only while the creature is in the same module as before and there is
  // an entry into it from here; otherwise the scent is taken up again.
  if (o->HuntModule && (sb->containingModule != o->LastModule || !FarModuleLocs_FindEntry(o->HuntModule, own)))
    o->HuntModule = nullptr;
  if (!o->HuntModule) {
    AIModule* next = FarNpc_FollowOzrakReadableScent(sb);
    if (!next) {
      TracePrint("Target module is NULL!\n");
      Ozrak_SetState(sb, OzrakState_Wandering);
      o->WeaveTimer = 0;
      return;
    }
    TracePrint("Target AI module for hunt found, %x.\n", unsigned(next->Index));
    // The scent ends in this very module. A creature with a target lets go of it and keeps
    // hunting; without one it begins to wander.
    if (next == own) {
      if (o->Target) {
        o->Target = nullptr;
        LeaveForHunting(sb, o);
      } else {
        ToWandering(sb, o);
        o->WeaveTimer = 0;
      }
      return;
    }
    o->HuntModule = next;
  }
  // Without a way into it from here the hunt is given up (reported).
  if (!Ozrak_EntryPointToward(sb, o->HuntModule, &o->Route.Point)) return;
  RouteStep(sb, o, o->Route.Point);
}

void NearOzrak_StateWandering(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  SetFloorFlag(sb, true);
  NearOzrak_UpdateMoveSequence(sb);
  if (NearOzrak_TargetReachable(sb)) {
    ToApproaching(sb, o);
    MarineNotice(sb, o);
    return;
  }
  if (NearOzrak_TargetVisible(sb)) ToHunting(sb, o);
  o->Target = nullptr;
  const AIModule* own = OwnAI(sb);
  // A plan holds for the module it was made in. Entering another one, or having none, calls for a
  // new plan, and if that fails the creature waits.
  if (o->Route.AIModuleIndex == -1 || !own || o->Route.AIModuleIndex != own->Index)
    Npc_PlanModuleRoute(sb, &o->Route, &o->Navigation, 1);
  if (o->Route.AIModuleIndex == -1) {
    ToWaiting(sb, o);
    return;
  }
  RouteStep(sb, o, o->Route.Point);
}

void NearOzrak_StateRetreating(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  SetFloorFlag(sb, true);
  NearOzrak_UpdateMoveSequence(sb);
  if (NearOzrak_TargetVisible(sb)) {
    ToApproaching(sb, o);
    MarineNotice(sb, o);
    return;
  }
  AIModule* away = NearAi_ChooseUnvisitedModule(sb, &o->Navigation);
  if (away)
    TracePrint("Target AI module found, %x.\n", unsigned(away->Index));
  else
    TracePrint("Target module is NULL!\n");
  // With nowhere to go, or only its present module, the retreat ends and the hunt begins again.
  if (!away || away == OwnAI(sb)) {
    LeaveForHunting(sb, o);
    return;
  }
  // Without a way into it from here it hunts instead (reported).
  if (!Ozrak_EntryPointToward(sb, away, &o->Route.Point)) return;
  RouteStep(sb, o, o->Route.Point);
}

void NearOzrak_StateAttacking(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  SetFloorFlag(sb, true);
  StrategyBlock* target = o->Target;
  if (!target || !target->DynPtr) {
    ToHunting(sb, o);
    return;
  }
  FaceTarget(sb, target);
  bool leave = true;
  // The attack ends when the target is beyond AttackHold or when a standing creature has to crawl,
  // for instance after losing a leg.
  if (DistanceTo(sb, target) <= AttackHold && (o->Crouched || !NearOzrak_ShouldCrawl(sb))) {
    leave = false;
    o->StateTimer -= FrameTime;
    NearOzrak_Attack(sb);
    // The strike may have cost the creature its own status, in which case o is no longer valid.
    if (sb->BehaviourType != 4) return;
    if (o->Model.KeyframeFlags & 1) {
      // At the end of a strike the shorter StrikeRange applies, so a target between 2000 and 4000
      // gets no further strike and is approached again.
      if (!o->Target || !o->Target->DynPtr || DistanceTo(sb, o->Target) > StrikeRange) {
        leave = true;
      } else {
        Ozrak_StartStrike(sb);
        o->StateTimer = ONE_FIXED / 2;
      }
    }
    if (!leave && ChanceIn128(20)) NearOzrak_PlayAttackSound(sb);
  }
  if (!leave) return;
  ToApproaching(sb, o);
  Ozrak_PlayMoveSequence(sb);
  o->StateTimer = 0;
}

void NearOzrak_StatePouncing(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  DynBlock* d = sb->DynPtr;
  SetFloorFlag(sb, true);
  // Two phases: at 0 the creature blends into the pose and turns to the target, at 1 it is in
  // flight. NearOzrak_CheckPounce can still call off the first.
  if (o->StateTimer == 0) {
    if (Tweening(o) || !o->Target || !o->Target->DisplayPtr) {
      NearOzrak_CheckPounce(sb);
      return;
    }
    if (!FaceTarget(sb, o->Target)) {
      // The sequence is held still until the turn is complete; take-off sets the flag again.
      o->Model.Flags &= ~HModelFlag_Playing;
      NearOzrak_CheckPounce(sb);
      return;
    }
    Vector aim = o->Target->DynPtr->Position;
    Target_PointOfDisplayBlock(o->Target->DisplayPtr, &aim);
    // The aim is lifted by an eighth of the distance to make up for the fall on the way: 1000
    // units at a distance of 8000. Upward is negative y.
    aim.y -= Vector_Distance(&aim, &d->Position) / 8;
    Vector direction = Unit(Minus(aim, d->Position));
    // At least about 0.15 of the unit direction points up, so the creature leaves the ground even
    // when the target is below it.
    if (direction.y > -10000) direction.y = -10000;
    d->Impulse = Scaled(direction, int64_t(LeapImpulse) * Ozrak_SequenceTimeScale(sb, 0, 0) / ONE_FIXED);
    o->Model.Flags |= HModelFlag_Playing;
    o->StateTimer = 1;
    return;
  }
  // The end of the sequence ends the pounce, wherever the creature is by then, and the wish to
  // pounce is drawn anew.
  if (!Tweening(o) && o->Model.Timer >= 0xffff) {
    NpcNavigation_Clear(&o->Navigation);
    Ozrak_SetState(sb, OzrakState_Approaching);
    Ozrak_PlayMoveSequence(sb);
    ClearWaypoints(o);
    o->StateTimer = o->WeaveTimer = 0;
    NearOzrak_RollPouncePreference(sb);
    return;
  }
  NearOzrak_Attack(sb);
}

void Ozrak_DyingFade(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return;
  if (sb->DisplayPtr) {
    sb->DisplayPtr->Flags |= 2;
    // Half the time left, so the value falls steadily toward 0 with the timer.
    sb->DisplayPtr->Flags2 = o->StateTimer / 2;
  }
  o->StateTimer -= FrameTime;
}

void Ozrak_StepDormant(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  SetFloorFlag(sb, true);
  sb->DynPtr->Velocity = {};
  if (sb->DisplayPtr) {
    o->Model.Flags |= HModelFlag_Playing;
  } else if (o->Model.Flags & HModelFlag_Playing) {
    PROVEHMODEL_FAR(&o->Model, sb);
    // While not displayed the model is moved on only until its tween is over, and then it rests
    // until it is displayed again.
    if (!Tweening(o)) o->Model.Flags &= ~HModelFlag_Playing;
  }
  for (const CollisionReport* r = sb->DynPtr->Reports; r; r = r->Next) {
    const StrategyBlock* other = r->Obstacle;
    if (!other) continue;
    // Touching one of these types wakes the creature; other contacts are passed over and the
    // search goes on. Type 1 does not wake it when the player's species is 2.
    switch (other->BehaviourType) {
      case 1:
        if (Kez.PlayerSpecies == 2) continue;
        break;
      case 2: case 3: case 5: case 6: case 8: case 9: case 11: case 40:
        break;
      default:
        continue;
    }
    Ozrak_StartAwakening(sb);
    return;
  }
}

void Ozrak_StepAwakening(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  if (!sb->DisplayPtr) PROVEHMODEL_FAR(&o->Model, sb);
  SetFloorFlag(sb, true);
  sb->DynPtr->Velocity = {};
  if (!Tweening(o) && o->Model.Timer >= 0xffff) NearOzrak_EnterApproaching(sb);
}

void Ozrak_StepTaunting(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  if (!sb->DisplayPtr) PROVEHMODEL_FAR(&o->Model, sb);
  if (o->Target) FaceTarget(sb, o->Target);
  // Catching fire cuts the taunt short; otherwise the sequence is played to its end.
  if (!HModel_SequenceFinished(&o->Model) && !Burning(sb)) return;
  ClearWaypoints(o);
  if (NearOzrak_TargetReachable(sb)) {
    Ozrak_PlayMoveSequence(sb);
    ToApproaching(sb, o);
    MarineNotice(sb, o);
  } else if (NearOzrak_TargetVisible(sb)) {
    Ozrak_PlayMoveSequence(sb);
    ToHunting(sb, o);
  } else {
    ToWandering(sb, o);
    Ozrak_PlayMoveSequence(sb);
  }
}

// ------------------------------------------------------------ the frame

void NearOzrak_Update(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  // Velocity does not carry over: a state that wants to move must set it again every frame, and
  // one that leaves early stands still.
  sb->DynPtr->Velocity = {};
  Waypoint_ClearLastRoute(o->MayClimb);
  if (o->ThinkFlag) {
    NearOzrak_RollPouncePreference(sb);
    switch (o->Kind) {
      case OzrakKind_Vorrozrak: o->CrawlPreference = 0; break;
      case OzrakKind_Warden:
        // The bitwise inversion turns 0 into -1 and back, so a Warden keeps its habit until a draw
        // of about one in four reverses it. Test the preference for nonzero, not for 1.
        if (Chance(16384)) o->CrawlPreference = ~o->CrawlPreference;
        break;
      default: o->CrawlPreference = Chance(16384); break;
    }
  }
  switch (o->State) {
    case OzrakState_Waiting: StateWaiting(sb, o); break;
    case OzrakState_Approaching: NearOzrak_StateApproaching(sb); break;
    case OzrakState_Hunting: NearOzrak_StateHunting(sb); break;
    case OzrakState_Wandering: NearOzrak_StateWandering(sb); break;
    case OzrakState_Retreating: NearOzrak_StateRetreating(sb); break;
    case OzrakState_Attacking: NearOzrak_StateAttacking(sb); break;
    case OzrakState_Avoiding: StateAvoiding(sb, o); break;
    case OzrakState_Dying: Ozrak_DyingFade(sb); break;
    case OzrakState_Pouncing: NearOzrak_StatePouncing(sb); break;
    case OzrakState_Jumping: StateJumping(sb, o); break;
    case OzrakState_Dormant: Ozrak_StepDormant(sb); break;
    case OzrakState_Awakening: Ozrak_StepAwakening(sb); break;
    case OzrakState_Taunting: Ozrak_StepTaunting(sb); break;
    default: break;
  }
}
