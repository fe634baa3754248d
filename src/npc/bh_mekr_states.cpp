// The Mekrax's frame: its target, its states, powering up and down, its
// damage handler and its servo and footstep sounds.
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_hazard.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_draw.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons_hud.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_mekr.h"
#include "npc/npc_access.h"
#include "npc/npc_common.h"
#include "npc/npc_vectors.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/random.h"

using namespace npc_vec;

namespace {

// Seconds in 16.16, as for the other times here. StateInactive must count StateTimer up to this
// before it looks for targets, and Mekrax_OnDamage wakes the Mekrax on a hit only once it is
// reached.
constexpr Fixed PowerUpLockout = 5 * ONE_FIXED;
constexpr Fixed HumDelay = 0x28000;  // 2.5 s
constexpr Fixed Tween = ONE_FIXED / 4;
constexpr int32_t WalkSpeed = 1000;
constexpr int32_t SearchRange = 65536;
// Walking ends at these distances: NearFollow stops short of a visible target at 3000, and
// NearReturn takes less than 1500 from HomePosition as having arrived.
constexpr int32_t CloseEnough = 3000;
constexpr int32_t AtPost = 1500;
constexpr int32_t TurnRate = 128;
constexpr int32_t FarTurnRate = 0x10000;
// The neck must measure at least this elevation for NearTurnToFace to go over to ShootTheRoof,
// which is left again when the pelvis section measures less.
constexpr int32_t RoofElevation = 512;

AIModule* AIModuleOf(const StrategyBlock* sb) {
  return sb && sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
}

// A handle of -1 means that no sound is held. Resetting it here matters, because the start of a
// hum, walk or servo loop is guarded by a test for -1.
void Halt(int32_t& handle) {
  if (handle != -1) GameSound_Halt(handle);
  handle = -1;
}

// Writes and traces the state and nothing more. StateTimer, sequence, sounds and velocity belong
// to the Enter functions or to the caller.
void SetState(StrategyBlock* sb, MekraxStatus* k, int32_t state) {
  k->State = state;
  Npc_TraceState(sb, state);
}

void StopMoving(StrategyBlock* sb) {
  if (sb->DynPtr) sb->DynPtr->Velocity = {0, 0, 0};
}

// Unless the model already plays (21, n): a short tween into it, looping.
void Play(MekraxStatus* k, int n, Fixed length) {
  HModelController* m = &k->Model;
  // States ask for their sequence every frame, so a restart here would hold it at its beginning.
  // The length is also ignored when the sequence already plays.
  if (m->SequenceType == MekraxSequenceType && m->SequenceSubtype == n) return;
  HModel_TweenToSequence(m, Tween, MekraxSequenceType, n, length, 1);
  m->Flags |= HModelFlag_Playing;
}

void Stand(MekraxStatus* k) { Play(k, MekraxSeq_Stand, ONE_FIXED); }
void Walk(MekraxStatus* k) { Play(k, MekraxSeq_Walk, 2 * ONE_FIXED); }
// Picks the animation only: a bearing of 0 or less at the pelvis section plays the left turn, a
// positive one the right turn. The body itself is turned by Npc_TurnToFace in the calling state.
void TurnOnTheSpot(StrategyBlock* sb, MekraxStatus* k) {
  int32_t bearing = 0, elevation = 0;
  Mekrax_AnglesFromSection(sb, "pelvis kestrow", &bearing, &elevation);
  Play(k, bearing <= 0 ? MekraxSeq_TurnLeft : MekraxSeq_TurnRight, 2 * ONE_FIXED);
}

bool Tweening(const MekraxStatus* k) { return k->Model.Flags & (HModelFlag_Tweening | HModelFlag_TweenFinished); }
// Done means that the tween is over and Timer has reached 0xffff, the last step below 1.0. Without
// the tween test, a Timer still standing at its end could pass while the model is blending into
// the sequence.
bool SequenceDone(const MekraxStatus* k) { return !Tweening(k) && k->Model.Timer >= 0xffff; }

void RestartMovementSound(StrategyBlock* sb, MekraxStatus* k) {
  // The old sound is halted first because the start stores a new handle in the same field, after
  // which the old loop could no longer be stopped.
  Halt(k->MovementSound);
  if (sb->DynPtr) GameSound_Start(MekraxSound_Walk, "del", &sb->DynPtr->Position, &k->MovementSound);
}

// The pose without a target in sight: torso and arms go back to centre while the head sweeps. The
// head sight flag has to be set again each frame, since Mekrax_Update clears it before the state
// runs.
void IdleAim(StrategyBlock* sb, MekraxStatus* k, bool tilt) {
  Mekrax_CentreTorso(sb, 5);
  Mekrax_CentreLeftArm(sb, 5);
  Mekrax_CentreRightArm(sb, 5);
  Mekrax_SweepHeadPan(sb, 4);
  if (tilt) Mekrax_SweepHeadTilt(sb, 6);
  k->Flags |= MekraxFlag_HeadSightOn;
}

bool InView(const MekraxStatus* k) { return k->Flags & MekraxFlag_TargetInView; }

// Used as a leash: true while a route to the home module exists within Range - 1. A Mekrax without
// an AI module or a home module counts as out of range, which sends the callers to Return or
// ActiveWait.
bool InRangeOfHome(StrategyBlock* sb, MekraxStatus* k) {
  AIModule* own = AIModuleOf(sb);
  return own && k->HomeModule && NearAi_NextModuleToward(own, k->HomeModule, k->Range - 1, 0);
}

// The step toward the point this frame; its direction in *direction.
void StepTo(StrategyBlock* sb, MekraxStatus* k, const Vector& point, Vector* direction) {
  *direction = {0, 0, 0};
  NearAi_SteerToTarget(sb, direction, &point, &k->Waypoints);
  NpcMovement_SetVelocity(sb, direction, WalkSpeed);
}

// Call it after StepTo with the same point and direction. A breakable obstacle is smashed and the
// walk goes on; a real block, or a reversal of direction while walking to the same point, leads
// into avoidance.
void BlockedTest(StrategyBlock* sb, MekraxStatus* k, const Vector& point, const Vector& direction) {
  StrategyBlock* obstacle = nullptr;
  NearAi_CheckBlocked(sb, &k->Navigation.BlockedFrames, &k->BlockedFlags, &obstacle);
  if (!(k->BlockedFlags & NpcBlocked)) {
    if ((k->BlockedFlags & NpcBlockedBreakable) && obstacle)
      FLOW(Damage_ToObject)(obstacle, &hudweapon::AmmoProfile(MekraxSmashAmmo), ONE_FIXED, nullptr);
    if (!NearAi_DetectDirectionFlip(&k->Navigation, &point, &direction)) return;
    // A reversal has no contact behind it, so it is dressed up as a plain block: NpcBlocked is set
    // and bits 1 to 3 are dropped. Mekrax_EnterAvoidance passes these flags on to choose the side
    // step.
    k->BlockedFlags = (k->BlockedFlags | NpcBlocked) & ~0xeu;
  }
  Mekrax_EnterAvoidance(sb);
}

// The random wait of a far hop: 1.5..1.94 s.
Fixed FarHopWait() { return Fixed(((Random_Next() & 7) | 0x18) << 12); }

// ------------------------------------------------------------ states

void NearActiveWait(StrategyBlock* sb, MekraxStatus* k) {
  // With a target this state only hands on. While the target is in view, control goes back and
  // forth between here and TurnToFace, which returns as soon as the body faces it. Out of view,
  // the leash to the home module decides between following and returning.
  if (k->Target) {
    k->StateTimer = 0;
    if (InView(k)) {
      Mekrax_AimAtTarget(sb);
      Mekrax_EnterTurnToFace(sb);
    } else if (InRangeOfHome(sb, k)) {
      Mekrax_EnterFollow(sb);
    } else {
      Mekrax_EnterReturn(sb);
    }
    return;
  }
  IdleAim(sb, k, true);
  if (AIModuleOf(sb) != k->HomeModule) return Mekrax_EnterReturn(sb);
  if (Npc_TurnToFace(sb, &k->HomeFacing, TurnRate, nullptr)) {
    Halt(k->MovementSound);
    Stand(k);
    // The idle time counts only in frames where the Mekrax stands in its home module and already
    // faces HomeFacing; time spent turning does not add to it.
    k->StateTimer += FrameTime;
    if (k->StateTimer > k->IdleTime) {
      Mekrax_PowerDown(sb);
      k->StateTimer = PowerUpLockout;
    }
  } else {
    TurnOnTheSpot(sb, k);
    // Started only when no sound is held, as this branch runs every frame of the turn.
    if (k->MovementSound == -1 && sb->DynPtr)
      GameSound_Start(MekraxSound_Walk, "del", &sb->DynPtr->Position, &k->MovementSound);
  }
}

void FarActiveWait(StrategyBlock* sb, MekraxStatus* k) {
  Stand(k);
  if (k->Target) {
    // Nothing is aimed or turned for a visible target when far; the Mekrax just stands until the
    // target is lost or it becomes displayed again.
    if (InView(k)) return;
    return InRangeOfHome(sb, k) ? Mekrax_EnterFollow(sb) : Mekrax_EnterReturn(sb);
  }
  if (AIModuleOf(sb) != k->HomeModule) return Mekrax_EnterReturn(sb);
  // The idle time runs twice as fast here: once before the turn, once after.
  k->StateTimer += FrameTime;
  // This test comes before the turn, so the Mekrax can power down here without having reached
  // HomeFacing.
  if (k->StateTimer > k->IdleTime) return Mekrax_PowerDown(sb);
  if (Npc_TurnToFace(sb, &k->HomeFacing, FarTurnRate, nullptr)) {
    Halt(k->MovementSound);
    Stand(k);
    k->StateTimer += FrameTime;
    if (k->StateTimer > k->IdleTime) Mekrax_PowerDown(sb);
  } else {
    TurnOnTheSpot(sb, k);
  }
}

Vector LevelDirectionTo(const StrategyBlock* sb, const Vector& point) {
  Vector d = Minus(point, sb->DynPtr->Position);
  // The height is dropped so that the body turns about the vertical only; elevation is left to the
  // aiming of torso, head and arms.
  d.y = 0;
  return d;
}

void NearTurnToFace(StrategyBlock* sb, MekraxStatus* k) {
  if (!k->Target) return Mekrax_EnterActiveWait(sb);
  TurnOnTheSpot(sb, k);
  const Vector d = LevelDirectionTo(sb, k->TargetPoint);
  const int faces = Npc_TurnToFace(sb, &d, TurnRate, nullptr);
  Mekrax_AimAtTarget(sb);
  int32_t bearing = 0, elevation = 0;
  Mekrax_AnglesFromSection(sb, "neck", &bearing, &elevation);
  // The elevation is tested before the facing, so a target high above leads to ShootTheRoof even
  // when the body already faces it.
  if (elevation >= RoofElevation) {
    k->StateTimer = 0;
    SetState(sb, k, MekraxState_ShootTheRoof);
    RestartMovementSound(sb, k);
    StopMoving(sb);
  } else if (faces) {
    Mekrax_EnterActiveWait(sb);
  }
}

void FarTurnToFace(StrategyBlock* sb, MekraxStatus* k) {
  if (!k->Target) return Mekrax_EnterActiveWait(sb);
  TurnOnTheSpot(sb, k);
  const Vector d = LevelDirectionTo(sb, k->TargetPoint);
  if (Npc_TurnToFace(sb, &d, FarTurnRate, nullptr)) Mekrax_EnterActiveWait(sb);
}

int32_t DistanceToTarget(const StrategyBlock* sb, const MekraxStatus* k) {
  // A target without a dynamics block has no live position, so the last TargetPoint stands in for
  // it. The caller must have made sure that Target is not null.
  const Vector& at = k->Target->DynPtr ? k->Target->DynPtr->Position : k->TargetPoint;
  return Vector_Distance(&sb->DynPtr->Position, &at);
}

void NearFollow(StrategyBlock* sb, MekraxStatus* k) {
  if (!k->Target) {
    Mekrax_SweepHeadPan(sb, 4);
    Mekrax_SweepHeadTilt(sb, 6);
    k->Flags |= MekraxFlag_HeadSightOn;
    return Mekrax_EnterReturn(sb);
  }
  Vector point = k->TargetPoint, direction = {0, 0, 0};
  if (InView(k)) {
    // ActiveWait sorts out both cases on the next frame: a near target in view is turned to and
    // aimed at, while one that has left the view is followed or given up.
    if (!InRangeOfHome(sb, k) || DistanceToTarget(sb, k) < CloseEnough) return Mekrax_EnterActiveWait(sb);
    Npc_TargetPointViaModules(sb, k->Target, &point, nullptr, 0);
    StepTo(sb, k, point, &direction);
  } else {
    // Out of view, the way is found module by module. In the target's own module the Mekrax walks
    // to the last known TargetPoint; otherwise it walks to the entry of the next module on the
    // route.
    AIModule* targetModule = AIModuleOf(k->Target);
    if (!targetModule) return Mekrax_EnterReturn(sb);
    if (!InRangeOfHome(sb, k)) return Mekrax_EnterActiveWait(sb);
    AIModule* own = AIModuleOf(sb);
    AIModule* next = NearAi_NextModuleToward(own, targetModule, k->Range, 0);
    if (!next) return Mekrax_EnterReturn(sb);
    if (next == own) {
      StepTo(sb, k, point, &direction);
    } else if (Mekrax_EntryInto(sb, next)) {
      point = k->Route.Point;
      StepTo(sb, k, point, &direction);
    } else {
      StopMoving(sb);  // no way through this frame
    }
  }
  Mekrax_MatchAnimToSpeed(sb);
  if (InView(k))
    Mekrax_AimAtTarget(sb);
  else
    IdleAim(sb, k, false);
  // When no entry was found above, direction is still zero and the velocity has been cleared, but
  // the test runs all the same.
  BlockedTest(sb, k, point, direction);
}

void FarFollow(StrategyBlock* sb, MekraxStatus* k) {
  if (!k->Target) return Mekrax_EnterReturn(sb);
  k->StateTimer += FrameTime;
  // The wait is drawn anew every frame, so the hop may come at any frame from 1.5 s on and comes
  // at the latest when StateTimer reaches 1.94 s.
  if (k->StateTimer < FarHopWait()) return;
  if (InView(k)) return Mekrax_EnterActiveWait(sb);
  AIModule* targetModule = AIModuleOf(k->Target);
  if (!targetModule) return Mekrax_EnterReturn(sb);
  if (!InRangeOfHome(sb, k)) return Mekrax_EnterActiveWait(sb);
  AIModule* own = AIModuleOf(sb);
  AIModule* next = NearAi_NextModuleToward(own, targetModule, k->Range, 0);
  if (!next) return Mekrax_EnterReturn(sb);
  if (next == own) {
    Mekrax_EnterActiveWait(sb);
  } else {
    // Far away the Mekrax does not walk: it is put into the next module in one hop, and StateTimer
    // then starts the wait for the following one.
    Mekrax_FarMoveToModule(sb, next);
  }
  k->StateTimer = 0;
  Mekrax_MatchAnimToSpeed(sb);
}

// The next module toward home, or null; with no route home within range +
// 5 the present place becomes home.
AIModule* NextTowardHome(StrategyBlock* sb, MekraxStatus* k, bool* adopted) {
  AIModule* own = AIModuleOf(sb);
  *adopted = false;
  // The search reaches further than the leash of InRangeOfHome, so a Mekrax that has just
  // overstepped it still finds its way. With a Range of 5 the leash holds to 4, and the searches
  // here go to 7 and then to 10.
  AIModule* next = own && k->HomeModule ? NearAi_NextModuleToward(own, k->HomeModule, k->Range + 2, 0) : nullptr;
  if (!next && own && k->HomeModule) next = NearAi_NextModuleToward(own, k->HomeModule, k->Range + 5, 0);
  if (!next) {
    // From now on this is the post: idling, returning and the leash all measure from here.
    // HomeFacing keeps its old direction.
    k->HomeModule = own;
    k->HomePosition = sb->DynPtr->Position;
    *adopted = true;
  }
  return next;
}

void NearReturn(StrategyBlock* sb, MekraxStatus* k) {
  // Mekrax_EnterReturn clears the target, so one found here was chosen since then, and ActiveWait
  // decides what to do about it.
  if (k->Target) return Mekrax_EnterActiveWait(sb);
  bool adopted;
  AIModule* next = NextTowardHome(sb, k, &adopted);
  // The home module is now the present one and HomePosition the present place, so the next frame
  // finds the distance to be 0 and ends the return.
  if (adopted) return StopMoving(sb);
  Vector point = k->HomePosition, direction = {0, 0, 0};
  if (next == AIModuleOf(sb)) {
    Vector v = Minus(k->HomePosition, sb->DynPtr->Position);
    // Height counts for a quarter, so that a post on a slightly different level can still be
    // reached: 4000 units of height weigh as 1000, which is below the 1500 of AtPost.
    v.y /= 4;
    if (Vector_ApproxLength(&v) < AtPost) return Mekrax_EnterActiveWait(sb);
    StepTo(sb, k, point, &direction);
  } else if (Mekrax_EntryInto(sb, next)) {
    point = k->Route.Point;
    StepTo(sb, k, point, &direction);
  } else {
    StopMoving(sb);
  }
  Mekrax_MatchAnimToSpeed(sb);
  IdleAim(sb, k, false);
  BlockedTest(sb, k, point, direction);
}

void FarReturn(StrategyBlock* sb, MekraxStatus* k) {
  if (k->Target) return Mekrax_EnterActiveWait(sb);
  k->StateTimer += FrameTime;
  if (k->StateTimer < FarHopWait()) return;
  bool adopted;
  AIModule* next = NextTowardHome(sb, k, &adopted);
  if (adopted) return;
  if (next == AIModuleOf(sb)) {
    // Hops end at module level, so the last stretch to the post is not covered. The place where
    // the Mekrax stands becomes the post instead.
    k->HomePosition = sb->DynPtr->Position;
    Mekrax_EnterActiveWait(sb);
  } else {
    Mekrax_FarMoveToModule(sb, next);
  }
  k->StateTimer = 0;
  Mekrax_MatchAnimToSpeed(sb);
}

// Sight is judged by modules: the same one, or one in the visibility list. A block without a
// module is not seen. The viewer must have one, which Mekrax_Update checks before any state runs.
bool SeesFromModule(const StrategyBlock* sb, const StrategyBlock* other) {
  const Module* here = sb->containingModule;
  const Module* there = other->containingModule;
  return there && (there == here || Module_InVisibilityList(here, there));
}

void StateInactive(StrategyBlock* sb, MekraxStatus* k) {
  if (!sb->DisplayPtr) PROVEHMODEL_FAR(&k->Model, sb);
  if (sb->Damage.Health > 0) {
    if (const ToughnessRecord* r = Toughness_FindById(MekraxToughnessRow)) {
      const Fixed full = r->Health << 16;
      // A full refill takes five seconds, whatever the record holds. With a record of 100, a frame
      // of 0.1 s adds 100 * 0.1 / 5 = 2 points in 16.16, and the sum is capped at full. Health of
      // 0 or less does not grow back.
      const Fixed grown = sb->Damage.Health + Fixed_Div(r->Health * FrameTime, 5 * ONE_FIXED);
      sb->Damage.Health = grown > full ? full : grown;
    }
    HModel_RegenerateSections(&k->Model, 5 * ONE_FIXED);
  }
  if (k->StateTimer < PowerUpLockout) {
    k->StateTimer += FrameTime;
    return;
  }
  // The transpose serves as the inverse of the rotation and takes world offsets into the Mekrax's
  // own frame.
  Matrix toLocal = sb->DynPtr->Orientation;
  Matrix_Transpose(&toLocal);
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* other = ActiveStrategyBlocks[i];
    if (other == sb || !other->DynPtr || !Mekrax_IsValidTarget(other)) continue;
    // The offset runs from the other block to the Mekrax, so something ahead has a negative z,
    // which is the sign Mekrax_InWakeCone asks for.
    Vector offset = Minus(sb->DynPtr->Position, other->DynPtr->Position);
    Vector_Rotate(&offset, &toLocal);
    if (!Mekrax_InWakeCone(&offset) || !Npc_TargetVisible(sb, other) || Object_IsDeadOrDying(other) ||
        !SeesFromModule(sb, other))
      continue;
    // The first match is enough and is not stored. The target is chosen by ChooseTarget once the
    // Mekrax is up.
    Mekrax_PowerUp(sb);
    return;
  }
}

void StatePowerUp(StrategyBlock* sb, MekraxStatus* k) {
  if (!sb->DisplayPtr) PROVEHMODEL_FAR(&k->Model, sb);
  // Cleared every frame, because Mekrax_Update may have chosen a target just before this state
  // ran.
  k->Target = nullptr;
  k->StateTimer += FrameTime;
  // The hum joins in after 2.5 s of the 4 s sequence. The test for -1 keeps it to one start, and
  // Mekrax_EnterActiveWait leaves it running.
  if (k->StateTimer > HumDelay && k->PowerSound == -1 && sb->DynPtr)
    GameSound_Start(MekraxSound_Hum, "del", &sb->DynPtr->Position, &k->PowerSound);
  if (SequenceDone(k)) Mekrax_EnterActiveWait(sb);
}

void StatePowerDown(StrategyBlock* sb, MekraxStatus* k) {
  Play(k, MekraxSeq_PowerDown, ONE_FIXED);
  // Play asks for a looping tween. Both loop flags are taken off every frame so that the sequence
  // comes to an end and SequenceDone can become true.
  k->Model.Flags &= ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
  if (!sb->DisplayPtr) PROVEHMODEL_FAR(&k->Model, sb);
  k->Target = nullptr;
  if (!SequenceDone(k)) return;
  // The five seconds of PowerUpLockout count from this moment, not from the start of the power
  // down.
  k->StateTimer = 0;
  SetState(sb, k, MekraxState_Inactive);
  Play(k, MekraxSeq_Inactive, ONE_FIXED);
  Halt(k->PowerSound);
  StopMoving(sb);
}

void LeaveAvoidance(StrategyBlock* sb, MekraxStatus* k) {
  switch (k->PreviousState) {
    case MekraxState_Follow: return Mekrax_EnterFollow(sb);
    case MekraxState_Return: return Mekrax_EnterReturn(sb);
    // A Mekrax that was neither following nor returning starts over from ActiveWait, which picks
    // the fitting state anew.
    default: return Mekrax_EnterActiveWait(sb);
  }
}

void StateAvoidance(StrategyBlock* sb, MekraxStatus* k) {
  Mekrax_MatchAnimToSpeed(sb);
  // The side step belongs to the displayed Mekrax; once it is far, the interrupted state is taken
  // up again at once and goes on in hops.
  if (!sb->DisplayPtr) return LeaveAvoidance(sb, k);
  if (k->Target && InView(k))
    Mekrax_AimAtTarget(sb);
  else
    IdleAim(sb, k, false);
  NpcMovement_SetVelocity(sb, &k->Navigation.SideStepDirection, WalkSpeed);
  k->StateTimer -= FrameTime;
  uint32_t flags = 0;
  StrategyBlock* obstacle = nullptr;
  NearAi_CheckBlocked(sb, &k->Navigation.BlockedFrames, &flags, &obstacle);
  // Ends on a new contact report or after the 2 s set by Mekrax_EnterAvoidance. The flags are
  // local, so k->BlockedFlags keeps what led here.
  if ((flags & NpcBlockedReport) || k->StateTimer <= 0) LeaveAvoidance(sb, k);
}

void StateDying(StrategyBlock* sb, MekraxStatus* k) {
  if (sb->DisplayPtr) {
    sb->DisplayPtr->Flags |= 2;
    // The value falls with the timer. From 2 s before the end, when half the timer drops below
    // 1.0, the model also stops bleeding. Mekrax_Update destroys the block once the timer is used
    // up.
    sb->DisplayPtr->Flags2 = k->StateTimer / 2;
    if (k->StateTimer / 2 < ONE_FIXED) k->Model.Flags |= HModelFlag_NoBleeding;
  }
  k->StateTimer -= FrameTime;
}

void ShootTheRoof(StrategyBlock* sb, MekraxStatus* k) {
  if (!k->Target || !sb->DisplayPtr) return Mekrax_EnterActiveWait(sb);
  Play(k, MekraxSeq_TurnRight, 2 * ONE_FIXED);
  // The direction to face is the body's own side axis, which moves along with every turn, so the
  // turn is never completed and the Mekrax keeps spinning while its arms sweep the roof.
  const Vector side = Row(sb->DynPtr->Orientation, 0);
  Npc_TurnToFace(sb, &side, TurnRate, nullptr);
  Mekrax_SweepArmsAtRoof(sb);
  int32_t bearing = 0, elevation = 0;
  Mekrax_AnglesFromSection(sb, "pelvis kestrow", &bearing, &elevation);
  if (elevation < RoofElevation) Mekrax_EnterTurnToFace(sb);
}

void RunState(StrategyBlock* sb, MekraxStatus* k) {
  // Four states have a near and a far version. The others have one version and look at DisplayPtr
  // themselves.
  const bool far = k->Flags & MekraxFlag_Far;
  switch (k->State) {
    case MekraxState_ActiveWait: return far ? FarActiveWait(sb, k) : NearActiveWait(sb, k);
    case MekraxState_TurnToFace: return far ? FarTurnToFace(sb, k) : NearTurnToFace(sb, k);
    case MekraxState_Follow: return far ? FarFollow(sb, k) : NearFollow(sb, k);
    case MekraxState_Return: return far ? FarReturn(sb, k) : NearReturn(sb, k);
    case MekraxState_Inactive: return StateInactive(sb, k);
    case MekraxState_PowerUp: return StatePowerUp(sb, k);
    case MekraxState_PowerDown: return StatePowerDown(sb, k);
    case MekraxState_Avoidance: return StateAvoidance(sb, k);
    case MekraxState_Dying: return StateDying(sb, k);
    case MekraxState_ShootTheRoof: return ShootTheRoof(sb, k);
    default: return;
  }
}

void ChooseTarget(StrategyBlock* sb, MekraxStatus* k) {
  StrategyBlock* chosen = nullptr;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* other = ActiveStrategyBlocks[i];
    if (other == sb || !other->DynPtr || !Mekrax_IsValidTarget(other)) continue;
    const Vector v = Minus(other->DynPtr->Position, sb->DynPtr->Position);
    if (Vector_ApproxLength(&v) >= SearchRange) continue;
    if (!Npc_TargetVisible(sb, other) || Object_IsDeadOrDying(other) || !SeesFromModule(sb, other)) continue;
    chosen = other;  // the last in the list, not the nearest
  }
  k->Target = chosen;
  if (chosen) {
    // The name is kept beside the pointer because Npc_TargetStillValid needs both to tell whether
    // the pointer still means the same target.
    k->TargetName = chosen->Name;
    k->Flags |= MekraxFlag_TargetInView;
    Target_PointOfStrategyBlock(chosen, &k->TargetPoint);
  } else {
    k->Flags &= ~MekraxFlag_TargetInView;
    k->TargetPoint = {0, 0, 0};
  }
  // Cleared whether or not a target was found: what was on the old target says nothing about the
  // new one.
  k->Flags &= ~(MekraxFlag_HeadOnTarget | MekraxFlag_LeftOnTarget | MekraxFlag_RightOnTarget);
}

void Footsteps(MekraxStatus* k) {
  // Bit 4 stands for the right foot and bit 8 for the left; with both in one frame only the right
  // one sounds. A foot missing from the model makes no sound.
  const char* foot = (k->Model.KeyframeFlags & 4) ? "right foot" : (k->Model.KeyframeFlags & 8) ? "left foot" : nullptr;
  if (!foot) return;
  if (const HModelSection* s = HModel_FindSectionByName(k->Model.SectionRoot, foot))
    GameSound_Start(MekraxSound_Footstep, "d", &s->WorldPosition);
}

}  // namespace

// ------------------------------------------------------------ entries

int Mekrax_EntryInto(StrategyBlock* sb, AIModule* next) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k || !next) return 0;
  AIModule* own = AIModuleOf(sb);
  // The entry is looked up in the module being entered, under the module being left, and its
  // position is relative to the entered module. Route.Point is written only on success, so callers
  // must test the result before they use it.
  const AIModuleEntry* entry = FarModuleLocs_FindEntry(next, own);
  if (!entry) {
    dx_line_log(__LINE__, "bh_mekr");
    // One buffer for each name, since both are needed in the same log call.
    char a[5], b[5];
    dx_strf_log("This assert is a busted adjacency!\nNo EP between %s and %s.", AIModule_Name(own, a),
                AIModule_Name(next, b));
    return 0;
  }
  k->Route.Point = Plus(next->Position, entry->Position);
  return 1;
}


void Mekrax_EnterActiveWait(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  // ActiveWait measures its idle time from 0, so each entry starts that time afresh. The hum in
  // PowerSound is left alone.
  k->StateTimer = 0;
  SetState(sb, k, MekraxState_ActiveWait);
  Stand(k);
  StopMoving(sb);
  Halt(k->MovementSound);
}

void Mekrax_EnterTurnToFace(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  k->StateTimer = 0;
  SetState(sb, k, MekraxState_TurnToFace);
  RestartMovementSound(sb, k);
  StopMoving(sb);
}

void Mekrax_EnterFollow(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  k->StateTimer = 0;
  SetState(sb, k, MekraxState_Follow);
  // Waypoints belong to the path of the state being left and would lead the first steps the wrong
  // way.
  WaypointState_Clear(&k->Waypoints);
  RestartMovementSound(sb, k);
}

void Mekrax_EnterReturn(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  k->StateTimer = 0;
  SetState(sb, k, MekraxState_Return);
  WaypointState_Clear(&k->Waypoints);
  // Giving up the target here does not blind the Mekrax: Mekrax_Update looks for one again on the
  // next frame when displayed, otherwise on a think tick.
  k->Target = nullptr;
  RestartMovementSound(sb, k);
}

void Mekrax_EnterAvoidance(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  // Order matters here. The side step is stored inside Navigation, so clearing comes first, and
  // PreviousState must be saved before SetState overwrites the state that LeaveAvoidance will
  // need.
  NpcNavigation_Clear(&k->Navigation);
  Npc_ChooseSideStep(sb, &k->Navigation.SideStepDirection, k->BlockedFlags);
  k->PreviousState = k->State;
  SetState(sb, k, MekraxState_Avoidance);
  k->StateTimer = 2 * ONE_FIXED;
  WaypointState_Clear(&k->Waypoints);
  RestartMovementSound(sb, k);
}

void Mekrax_PowerDown(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k || k->State == MekraxState_Inactive) return;
  SetState(sb, k, MekraxState_PowerDown);
  k->Target = nullptr;
  k->StateTimer = 0;
  Play(k, MekraxSeq_PowerDown, ONE_FIXED);
  k->Model.Flags &= ~HModelFlag_LoopAfterTween;
  StopMoving(sb);
  Mekrax_ResetAimDeltas(sb);
  Mekrax_SetLed(k, 0);
  Halt(k->MovementSound);
  Halt(k->PowerSound);
  // The sound is held in MovementSound, which was emptied above, so Mekrax_UpdateServoSounds keeps
  // it at the body's position.
  if (sb->DynPtr) GameSound_Start(MekraxSound_PowerDown, "de", &sb->DynPtr->Position, &k->MovementSound);
}

void Mekrax_PowerUp(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k || k->State != MekraxState_Inactive) return;
  SetState(sb, k, MekraxState_PowerUp);
  k->Target = nullptr;
  k->StateTimer = 0;
  Play(k, MekraxSeq_PowerUp, 4 * ONE_FIXED);
  k->Model.Flags &= ~HModelFlag_LoopAfterTween;
  // The aim deltas are switched on again for the powered state. An entry may be null, so each one
  // is tested.
  for (HModelDelta* d : k->AimDeltas)
    if (d) d->Flags |= DeltaFlag_Active;
  Mekrax_SetLed(k, 1);
  Halt(k->MovementSound);
  Halt(k->PowerSound);
  if (sb->DynPtr) GameSound_Start(MekraxSound_PowerUp, "de", &sb->DynPtr->Position, &k->MovementSound);
}

void Mekrax_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t struckFlags,
                     const Vector* direction) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  k->StruckSections |= struckFlags;
  k->Flags |= MekraxFlag_HitThisFrame;
  // Health must already have been reduced by the caller. The Dying test keeps further hits on a
  // dying Mekrax from counting the kill twice.
  if (sb->Damage.Health <= 0 && k->State != MekraxState_Dying) {
    LevelStats_CountKill(sb, nullptr);
    Mekrax_Die(sb, struckFlags, profile, multiplier, direction);
    return;
  }
  if (k->State == MekraxState_Inactive && k->StateTimer >= PowerUpLockout) Mekrax_PowerUp(sb);
  // Dropping the target makes the next Mekrax_Update choose again, so a hit can shift its
  // attention.
  k->Target = nullptr;
}

int Mekrax_InViewCone(StrategyBlock* sb, const Vector* point) {
  const MekraxStatus* k = Mekrax_Status(sb);
  if (!k || !point) return 0;
  // Without a target or a fresh hit, only points with a positive x are in view. Having a target,
  // or having been hit this frame, opens the view to every side.
  return point->x > 0 || k->Target || (k->Flags & MekraxFlag_HitThisFrame) ? 1 : 0;
}

int Mekrax_InWakeCone(const Vector* v) {
  // Widened to 64 bits so that negating the lowest 32-bit value does not overflow. The cone
  // reaches 45 degrees to each side, its border excluded: (300, -200, -400) is inside, (400, 0,
  // -400) and the zero vector are not.
  const int64_t z = v->z, x = v->x, y = v->y;
  return z < 0 && (x < 0 ? -x : x) < -z && (y < 0 ? -y : y) < -z ? 1 : 0;
}

int Mekrax_IsValidTarget(StrategyBlock* o) {
  if (!o) return 0;
  // The first four types pass without a test for death, so the callers here test
  // Object_IsDeadOrDying as well. Type 66 counts only in its states 0 to 2.
  switch (o->BehaviourType) {
    case 1:
    case 2:
    case 3:
    case 40: return 1;
    case 4: return !Object_IsDeadOrDying(o) && !Npc_IsDormantOzrak(o);
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11: return !Object_IsDeadOrDying(o);
    case 66: {
      const auto* p = static_cast<const PheromoneSourceStatus*>(o->DataPtr);
      return p && p->State >= 0 && p->State <= 2;
    }
    default: return 0;
  }
}

void Mekrax_MatchAnimToSpeed(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k || !sb->DynPtr) return;
  const int32_t moved = Vector_Distance(&sb->DynPtr->Position, &sb->DynPtr->PrevPosition);
  // Below 50 units a second the Mekrax counts as standing: in a frame of 0.1 s that is less than 5
  // units. The FrameTime test also keeps the division below from dividing by zero.
  if (moved < int32_t(int64_t(FrameTime) * 50 >> 16) || FrameTime <= 0) return Stand(k);
  const Fixed speed = Fixed_Div(moved, FrameTime);
  // The walk sequence fits a speed of 625 units a second. At the WalkSpeed of 1000 the factor is
  // 0.625, so the steps come faster and the feet keep up with the ground.
  const Fixed factor = speed ? Fixed_Div(625, speed) : ONE_FIXED;
  Walk(k);
  if (!Tweening(k)) HModel_ScaleSequenceLength(&k->Model, factor);
}

void Mekrax_UpdateServoSounds(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k || !sb->DynPtr) return;
  if (k->MovementSound != -1) GameSound_MoveTo(k->MovementSound, &sb->DynPtr->Position);
  if (k->PowerSound != -1) GameSound_MoveTo(k->PowerSound, &sb->DynPtr->Position);
  // The order matches the index into ServoSounds. Each Moving flag is cleared at the start of
  // Mekrax_Update, so it has to be set again in every frame in which the part turns.
  static const struct {
    const char* Section;
    uint32_t Moving;
  } servos[4] = {{"head", MekraxFlag_HeadServoMoving},
                 {"left bicep", MekraxFlag_LeftServoMoving},
                 {"right bicep", MekraxFlag_RightServoMoving},
                 {"chest", MekraxFlag_TorsoServoMoving}};
  for (int i = 0; i < 4; ++i) {
    int32_t& handle = k->ServoSounds[i];
    const HModelSection* s = HModel_FindSectionByName(k->Model.SectionRoot, servos[i].Section);
    // When the section is not there the loop is halted without the stop sound, as there is no
    // position to play it at.
    if (!s) {
      Halt(handle);
      continue;
    }
    if (k->Flags & servos[i].Moving) {
      // The handle remembers the last frame: moving without a handle is a start, and a handle
      // without moving is a stop. The single sounds are therefore heard once per movement.
      if (handle == -1) {
        GameSound_Start(MekraxSound_ServoStart, "d", &s->WorldPosition);
        GameSound_Start(MekraxSound_ServoLoop, "del", &s->WorldPosition, &handle);
      } else {
        GameSound_MoveTo(handle, &s->WorldPosition);
      }
    } else if (handle != -1) {
      Halt(handle);
      GameSound_Start(MekraxSound_ServoStop, "d", &s->WorldPosition);
    }
  }
}

// ------------------------------------------------------------ the frame

void Mekrax_Update(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k || !sb->DynPtr) return;
  if (!sb->containingModule) return StrategyBlock_MarkDestroyed(sb);

  Mekrax_FindAimDeltas(sb);
  Waypoint_ClearLastRoute(LastWaypointRoute.Mode);
  if (sb->DisplayPtr)
    k->Flags &= ~MekraxFlag_Far;
  else
    k->Flags |= MekraxFlag_Far;
  k->Flags &= ~(MekraxFlag_HeadServoMoving | MekraxFlag_LeftServoMoving | MekraxFlag_RightServoMoving |
                MekraxFlag_TorsoServoMoving);
  // Saved before the states and the aiming change the angles, so that both the old and the new
  // ones are at hand for the rest of the frame.
  for (int i = 0; i < MekraxAimDeltas; ++i) k->PreviousAimAngles[i] = k->AimAngles[i];

  if (k->Target && !Npc_TargetStillValid(k->Target, k->TargetName)) k->Target = nullptr;
  k->Flags &= ~(MekraxFlag_LeftGunFiring | MekraxFlag_RightGunFiring | MekraxFlag_HeadSightOn |
                MekraxFlag_LeftSightOn | MekraxFlag_RightSightOn);
  for (MekraxLaser& l : k->SightLasers) l.Active = 0;
  for (MekraxLaser& l : k->GunLasers) l.Active = 0;

  if (k->Target) {
    if (Npc_TargetVisible(sb, k->Target)) {
      Target_PointOfStrategyBlock(k->Target, &k->TargetPoint);
      k->Flags |= MekraxFlag_TargetInView;
    } else {
      k->Flags &=
          ~(MekraxFlag_HeadOnTarget | MekraxFlag_LeftOnTarget | MekraxFlag_RightOnTarget | MekraxFlag_TargetInView);
    }
  } else if (sb->DisplayPtr || k->ThinkTick) {
    ChooseTarget(sb, k);
  }

  // A nonzero WoundFactor holds the health at 0. That also rules out the power down below and the
  // recovery in StateInactive, and Mekrax_OnDamage will take the next hit as the killing one.
  if (k->WoundFactor) sb->Damage.Health = 0;
  k->ThinkTick = 0;
  k->ThinkTimer -= FrameTime;
  if (k->ThinkTimer < 0) {
    k->ThinkTick = 1;
    // The next tick comes after 0.5 to 1.5 s: 0x7fff plus a draw of up to 0xffff.
    k->ThinkTimer = (Random_Next() & 0xffff) + 0x7fff;
  }

  if (sb->Damage.Status & 1) {
    FLOW(Damage_ToObject)(sb, &BurningDamageProfile, FrameTime, nullptr);
    if (Mekrax_Status(sb) != k) return;  // burnt to a corpse
    // The fire goes out by chance, on about half of the think ticks.
    if (k->ThinkTick && (Random_Next() & 0xffff) < 0x7fff) sb->Damage.Status &= ~1u;
  }

  RunState(sb, k);

  if (k->State == MekraxState_Dying && k->StateTimer <= 0) StrategyBlock_MarkDestroyed(sb);
  if (k->State != MekraxState_Inactive && k->State != MekraxState_PowerUp && k->State != MekraxState_PowerDown &&
      k->State != MekraxState_Dying && sb->Damage.Health > 0)
    if (const ToughnessRecord* r = Toughness_FindById(MekraxToughnessRow))
      if (sb->Damage.Health < (r->Health << 14)) Mekrax_PowerDown(sb);

  // The order counts from here on. The aim has to be set before the model is moved, and sounds,
  // sights, footsteps and guns all follow the model because they use its sections or keyframes.
  Mekrax_AimDeltas(sb);
  PROVEHMODEL_FAR(&k->Model, sb);
  if (k->Flags & MekraxFlag_Far) k->Flags &= ~(MekraxFlag_LeftGunFiring | MekraxFlag_RightGunFiring);
  Mekrax_UpdateServoSounds(sb);
  if (k->Flags & MekraxFlag_Far)
    k->Flags &= ~(MekraxFlag_HeadSightOn | MekraxFlag_LeftSightOn | MekraxFlag_RightSightOn);
  Mekrax_UpdateSightLasers(sb);

  Footsteps(k);
  Mekrax_FireGunLasers(sb);
  // Firing may have changed the block, so the status is looked up again before it is written to.
  if (Mekrax_Status(sb) == k) k->Flags &= ~MekraxFlag_HitThisFrame;
}
