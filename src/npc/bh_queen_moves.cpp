// The queen's movement states: she walks on planted feet, the body moved so
// that the foot on the ground does not slide, and the model's keyframes say
// when a foot comes down.
#include <cstdlib>

#include "engine/dblocks.h"
#include "kez/dynblocks.h"
#include "kez/hmodel_draw.h"
#include "kez/strategy.h"
#include "kez/dynamics.h"
#include "npc/bh_queen.h"
#include "npc/npc_common.h"
#include "npc/npc_vectors.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/random.h"

using npc_vec::Row;

namespace {

// Each Npc_TurnToFace call below passes this value, so walking, closing and climbing turn at one
// rate.
constexpr int32_t TurnRate = 1024;
constexpr Fixed WalkTween = 12500;  // a quarter of the queen's tween constant
constexpr Fixed StepTween = ONE_FIXED / 8;

// Length factors of the walking sequences and their speeds.
constexpr Fixed ButtChargeLength = 2097, ChargeLength = 2796, ComeToPointLength = 4793;
// Closing takes the second factor, about twice the first, when the target is near but not ahead,
// which stretches the step and leaves more time to turn.
constexpr Fixed ClosingLength = 11184, ClosingTurnLength = 22369;
// Length factor times speed comes to about 33.55 million for each of these walks: 2097 * 16000,
// 2796 * 12000 and 4793 * 7000. A change to one speed needs the inverse change to its length
// factor, or the stride no longer fits the ground covered.
constexpr int32_t ButtChargeSpeed = 16000, ChargeSpeed = 12000, ComeToPointSpeed = 7000;

// The charge weaves 15 degrees to a side.
constexpr Fixed WeaveCos = 63302, WeaveSin = 16961;

// Blocks of another behaviour type keep a different record in DataPtr, so the type is checked
// before the cast. Queen_PlantFoot, Queen_StepOnPlantedFoot and Queen_MovementStep return early on
// the null.
QueenStatus* StatusOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 5 ? static_cast<QueenStatus*>(sb->DataPtr) : nullptr;
}

bool Tweening(const QueenStatus* q) { return (q->Model.Flags & HModelFlag_Tweening) != 0; }
// A tween that has just run its course still holds the timer at its end.
bool SequenceEnded(const QueenStatus* q) {
  return !(q->Model.Flags & (HModelFlag_Tweening | HModelFlag_TweenFinished)) && q->Model.Timer >= 0xFFFF;
}
// True within 45 degrees to either side of her facing, judged in her own axes and ignoring height.
// With z at 4000, an x of -3000 passes and an x of 4000 does not.
bool Ahead45(const QueenStatus* q) {
  return q->TargetDirectionLocal.z > 0 && std::abs(q->TargetDirectionLocal.x) < q->TargetDirectionLocal.z;
}
bool TargetIsPlayer(const QueenStatus* q) { return q->Target && q->Target == Dynamics_PlayerObject(); }

// Poses the model's sections, so that a foot position read afterwards belongs to the present
// frame. It does nothing while there is no display block.
void Position(StrategyBlock* sb, QueenStatus* q) {
  if (sb->DisplayPtr) PROVEHMODEL(&q->Model, sb->DisplayPtr);
}

// Phase 0 makes the new state run its start branch on the next step. NextMovement is left alone,
// so each caller decides whether a queued movement survives the change.
void ChangeState(QueenStatus* q, int32_t movement) {
  q->Movement = movement;
  q->MovementPhase = 0;
  q->Model.Flags &= ~HModelFlag_Playing;
}

// A once-played sequence tweened in on the planted foot.
void StartOnce(QueenStatus* q, Fixed tween, int type, int subtype, Fixed length) {
  HModel_TweenToSequence(&q->Model, tween, type, subtype, length, 0);
  // Both loop flags are cleared so that the sequence runs to its end once, which is what
  // SequenceEnded waits for.
  q->Model.Flags = (q->Model.Flags | HModelFlag_Playing) & ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
}

Fixed Natural(const QueenStatus* q, int type, int subtype) {
  return HModel_NaturalLength(q->Model.TemplateRoot, type, subtype);
}

// 1 when a foot came down this frame.
int Footfall(StrategyBlock* sb, QueenStatus* q) {
  // Keyframes are ignored during a tween, so only the walking sequence itself can plant a foot.
  if (Tweening(q)) return 0;
  int fell = 0;
  // Bit 0 is the left foot and bit 1 the right. If both are set in one frame, the right foot is
  // planted last and stays the planted one.
  if (q->Model.KeyframeFlags & 1) Queen_PlantFoot(sb, 0), fell = 1;
  if (q->Model.KeyframeFlags & 2) Queen_PlantFoot(sb, 1), fell = 1;
  // The first footfall ends the opening step: phase 3 makes Walk change from following the planted
  // foot to the state's fixed speed.
  if (fell && q->MovementPhase == 1) q->MovementPhase = 3;
  return fell;
}

// The forward row is flattened and brought back to unit length, so a tilted body does not lose
// speed.
Vector HorizontalForward(const DynBlock* d) {
  Vector f = Row(d->Orientation, 2);
  f.y = 0;
  return npc_vec::Unit(f);
}

// The walking states' shared start: the left foot leads, so a queen on her
// right foot takes a closing step first.
bool StartWalk(StrategyBlock* sb, QueenStatus* q, int type, int subtype) {
  // The result tells the caller that this frame has been used up, either by starting the walk or
  // by handing over to Closing. False means that the walk is already under way.
  if (q->MovementPhase != 0) return false;
  sb->DynPtr->Velocity = {};
  if (q->PlantedFoot == 0) {
    Queen_PlantFoot(sb, 0);
    HModel_TweenToSequence(&q->Model, WalkTween, type, subtype, Natural(q, type, subtype), 1);
    q->Model.Flags |= HModelFlag_Playing;
    q->MovementPhase = 1;
    // The first weave leg lasts from 32768 to 163838, which is half a fixed-point unit of time to
    // just under two and a half.
    if (q->Movement == QueenMove_Charging) q->WeaveTimer = (Random_Next() & 0xFFFF) * 2 + 32768;
  } else {
    // A butt charge that needs the closing step comes back as a plain charge. Closing then plants
    // the left foot and moves to NextMovement with phase 0, so the second call of StartWalk takes
    // the branch above.
    const int32_t then = q->Movement == QueenMove_ButtCharging ? QueenMove_Charging : q->Movement;
    q->Movement = QueenMove_Closing;
    q->NextMovement = then;
    q->MovementPhase = 0;
  }
  return true;
}

// Turns toward the direction and moves: on the planted foot in the first
// step, then at the state's speed.
void Walk(StrategyBlock* sb, QueenStatus* q, const Vector& direction, int32_t speed) {
  Position(sb, q);
  Npc_TurnToFace(sb, &direction, TurnRate, nullptr);
  if (q->MovementPhase == 1) {
    Queen_StepOnPlantedFoot(sb);
  } else {
    sb->DynPtr->Velocity = npc_vec::Scaled(HorizontalForward(sb->DynPtr), speed);
  }
}

void ButtCharge(StrategyBlock* sb, QueenStatus* q) {
  if (StartWalk(sb, q, 19, 4)) return;
  const int fell = Footfall(sb, q);
  HModel_ScaleSequenceLength(&q->Model, ButtChargeLength);
  Queen_UpdateTargetGeometry(sb);
  if (q->MovementPhase != 2) Walk(sb, q, q->TargetDirection, ButtChargeSpeed);
  // The state may change only on a frame when a foot came down, so that the next state starts from
  // a freshly planted foot. The tests below run in order of priority, with the hit reaction first.
  if (!fell) return;
  if (q->Flags & QueenFlag_HitReaction) {
    ChangeState(q, QueenMove_Standby);
    q->NextMovement = 0;
  } else if (QueenLevel.PlayerInLocker) {
    ChangeState(q, QueenMove_Charging);
    q->NextMovement = 0;
  } else if (!Ahead45(q)) {
    // With nothing queued, the closing step ends in standby rather than in another charge.
    ChangeState(q, QueenMove_Closing);
    q->NextMovement = 0;
  } else if (q->MovementPhase != 2 && q->NextMovement) {
    ChangeState(q, q->NextMovement);
    q->NextMovement = 0;
  }
}

void ChargeSequence(QueenStatus* q, Fixed tween) {
  // Subtype 7 is used while an attack delta is still running, and 16 when there is none or it has
  // finished.
  const int subtype = !q->AttackDelta || HModel_DeltaFinished(q->AttackDelta) ? 16 : 7;
  // Charge calls this on its left footfalls, so the sequence already playing must be left alone or
  // the walk would restart.
  if (q->Model.SequenceType == 19 && q->Model.SequenceSubtype == subtype) return;
  HModel_TweenToSequence(&q->Model, tween, 19, subtype, Natural(q, 19, subtype), 1);
  q->Model.Flags |= HModelFlag_Playing;
}

void Charge(StrategyBlock* sb, QueenStatus* q) {
  if (q->MovementPhase == 0) {
    const int subtype = !q->AttackDelta || HModel_DeltaFinished(q->AttackDelta) ? 16 : 7;
    StartWalk(sb, q, 19, subtype);
    return;
  }
  // Without a detour the goal follows the target each frame. Clearing the valid flag marks the old
  // geometry stale before Queen_UpdateTargetGeometry is called below.
  if (!q->Detour && q->Target && q->Target->DynPtr) {
    q->TargetPoint = q->Target->DynPtr->Position;
    q->TargetGeometryValid = 0;
  }
  const int fell = Footfall(sb, q);
  HModel_ScaleSequenceLength(&q->Model, ChargeLength);
  Queen_UpdateTargetGeometry(sb);
  if (q->MovementPhase == 2 && !Tweening(q)) {
    ChangeState(q, QueenMove_Standby);
    Queen_PlantFoot(sb, 1 - q->PlantedFoot);
    return;
  }
  Vector steer = q->TargetDirection;
  // She weaves only toward the player, without a detour and from beyond 5000; nearer than that she
  // runs straight. The weave timer stands still while this test fails.
  if (TargetIsPlayer(q) && !q->Detour && q->TargetDistance > 5000) {
    const Fixed s = q->WeaveSide ? -WeaveSin : WeaveSin;
    // Rotates the flat direction by 15 degrees, the sign of s giving the side. With WeaveSide 0, a
    // direction of (0, 0, 65536) becomes (16961, 0, 63302).
    steer = {Fixed_Mul(WeaveCos, steer.x) + Fixed_Mul(s, steer.z), 0, Fixed_Mul(WeaveCos, steer.z) - Fixed_Mul(s, steer.x)};
    q->WeaveTimer -= FrameTime;
    if (q->WeaveTimer <= 0) {
      q->WeaveSide ^= 1;
      q->WeaveTimer = (Random_Next() & 0xFFFF) * 2 + 32768;
    }
  }
  if (q->MovementPhase != 2) Walk(sb, q, steer, ChargeSpeed);
  if (!fell) return;
  if (q->Flags & QueenFlag_HitReaction) {
    // NextMovement is kept here, so Standby takes it up once the hit reaction flag has cleared.
    ChangeState(q, QueenMove_Standby);
    return;
  }
  if (Ahead45(q)) {
    // Without a queued movement the charge ends only on a left footfall, closer than 8000 and with
    // an approach below 3000. A queued movement ends it on either foot, except in phase 2.
    if ((q->TargetDistance < 8000 && q->PlantedFoot == 0 && q->TargetApproach < 3000) ||
        (q->NextMovement && q->MovementPhase != 2)) {
      int32_t next = q->NextMovement;
      if (!next) next = TargetIsPlayer(q) && !q->Detour ? QueenMove_Closing : QueenMove_ComeToPoint;
      ChangeState(q, next);
      q->NextMovement = 0;
    } else if (q->PlantedFoot == 0) {
      // The sequence is changed only with the left foot down, the same foot on which StartWalk
      // begins a walk.
      ChargeSequence(q, StepTween);
    }
  } else {
    ChangeState(q, QueenMove_Closing);
    // Unlike the butt charge, a charge that has lost its line resumes after the closing step.
    q->NextMovement = QueenMove_Charging;
  }
}

void ComeToPoint(StrategyBlock* sb, QueenStatus* q) {
  if (StartWalk(sb, q, 19, 5)) return;
  if (q->MovementPhase == 2 && !Tweening(q)) {
    ChangeState(q, QueenMove_Standby);
    q->NextMovement = 0;
    Queen_PlantFoot(sb, q->PlantedFoot);
    return;
  }
  const int fell = Footfall(sb, q);
  HModel_ScaleSequenceLength(&q->Model, ComeToPointLength);
  Queen_UpdateTargetGeometry(sb);
  // This replaces whatever was queued, but takes effect only at the next footfall, in the tests
  // below.
  if (q->TargetDistance < 3000) q->NextMovement = QueenMove_Closing;
  if (q->MovementPhase != 2) Walk(sb, q, q->TargetDirection, ComeToPointSpeed);
  if (!fell) return;
  if (q->Flags & QueenFlag_HitReaction) {
    ChangeState(q, QueenMove_Standby);
  } else if (q->NextMovement && q->NextMovement != QueenMove_ComeToPoint) {
    ChangeState(q, q->NextMovement);
    q->NextMovement = 0;
  } else if (q->TargetDistance > 10000) {
    // Waiting for the left foot lets the charge start at once; from the right foot StartWalk would
    // put a closing step in between.
    if (q->PlantedFoot != 1 && !QueenLevel.PlayerBelow) ChangeState(q, QueenMove_Charging);
  } else if (q->TargetDistance < 5000 && !Ahead45(q)) {
    // NextMovement is 0 or ComeToPoint here, so the closing step ends in standby or leads back to
    // this state.
    ChangeState(q, QueenMove_Closing);
  }
}

void Closing(StrategyBlock* sb, QueenStatus* q) {
  if (q->MovementPhase == 0) {
    sb->DynPtr->Velocity = {};
    Queen_PlantFoot(sb, q->PlantedFoot);
    // The sequence type goes with the planted foot, 15 for the left and 17 for the right, as in
    // Standby.
    const int type = q->PlantedFoot == 0 ? 15 : 17;
    StartOnce(q, StepTween, type, 1, Natural(q, type, 1));
    q->MovementPhase = 1;
    return;
  }
  if (!Tweening(q)) {
    Queen_UpdateTargetGeometry(sb);
    HModel_ScaleSequenceLength(&q->Model,
                               q->TargetDistance < 3000 && !Ahead45(q) ? ClosingTurnLength : ClosingLength);
  }
  Queen_UpdateTargetGeometry(sb);
  Npc_TurnToFace(sb, &q->TargetDirection, TurnRate, nullptr);
  Queen_StepOnPlantedFoot(sb);
  // From here on the phase counts elapsed time. Only its being other than 0 matters, as the mark
  // that the step has started.
  q->MovementPhase += FrameTime;
  if (SequenceEnded(q)) {
    // The foot that swung forward becomes the planted one, so each closing step swaps feet.
    // StartWalk relies on this to get her from the right foot to the left.
    Queen_PlantFoot(sb, 1 - q->PlantedFoot);
    q->Movement = q->NextMovement ? q->NextMovement : QueenMove_Standby;
    q->NextMovement = 0;
    q->MovementPhase = 0;
  }
}

void Standby(StrategyBlock* sb, QueenStatus* q) {
  // A queued movement waits here until the hit reaction flag is clear, and then begins on the next
  // step.
  if (q->NextMovement && !(q->Flags & QueenFlag_HitReaction)) {
    q->Movement = q->NextMovement;
    q->NextMovement = 0;
    q->MovementPhase = 0;
    return;
  }
  sb->DynPtr->Velocity = {};
  if (q->MovementPhase != 0) return;
  // A 19/17 sequence that is still running is allowed to play on instead of being cut off by the
  // standing one.
  const bool stunned = q->Model.SequenceType == 19 && q->Model.SequenceSubtype == 17 && !SequenceEnded(q);
  if (!stunned) StartOnce(q, ONE_FIXED / 4, q->PlantedFoot == 0 ? 15 : 17, 0, Natural(q, q->PlantedFoot == 0 ? 15 : 17, 0));
  q->MovementPhase = 1;
}

// Taunt and hiss stand on the planted foot.
void OnTheSpot(StrategyBlock* sb, QueenStatus* q, int subtype, Fixed length, bool loops) {
  if (q->MovementPhase == 0) {
    Queen_PlantFoot(sb, q->PlantedFoot);
    const int type = q->PlantedFoot == 0 ? 16 : 18;
    // Taunt passes 0 and gets the sequence's natural length, while hiss passes its own length of
    // 50000.
    StartOnce(q, StepTween, type, subtype, length > 0 ? length : Natural(q, type, subtype));
    // This has to follow StartOnce, which clears the flag.
    if (loops) q->Model.Flags |= HModelFlag_LoopAfterTween;
    q->MovementPhase = 1;
  }
  Queen_StepOnPlantedFoot(sb);
  q->MovementPhase += FrameTime;
  // A looping sequence does not end here, so a hiss lasts until something else changes the
  // movement.
  if (!loops && SequenceEnded(q)) ChangeState(q, QueenMove_Standby);
}

void Jumping(StrategyBlock* sb, QueenStatus* q) {
  DynBlock* d = sb->DynPtr;
  if (d->Flags & DynFlag_OnGround) {
    // After a jump from Queen_MovementStep nothing is queued, so she lands in movement 0, standby.
    q->Movement = q->NextMovement;
    q->NextMovement = 0;
    q->MovementPhase = 0;
    return;
  }
  const Vector f = Row(d->Orientation, 2);
  // In the air she drifts forward at a tenth of her forward row: a level 65536 gives 6553. The
  // rise itself comes from the impulse given at take-off.
  d->Velocity = {f.x / 10, 0, f.z / 10};
}

void ButtAttack(StrategyBlock* sb, QueenStatus* q) {
  sb->DynPtr->Velocity = {};
  if (q->MovementPhase == 0) {
    StartOnce(q, StepTween, 19, 3, Natural(q, 19, 3));
    q->MovementPhase = 1;
  } else if (SequenceEnded(q)) {
    q->Manoeuvre = QueenManoeuvre_Reconsider;
    Queen_PlantFoot(sb, 1);
    // Back on her feet, so that the next choice can move her again.
    q->Movement = QueenMove_Standby;
    q->NextMovement = 0;
    q->MovementPhase = 0;
    // Returning here keeps the phase at 0, which Standby needs to start its own sequence.
    return;
  }
  q->MovementPhase += FrameTime;
}

void Climb(StrategyBlock* sb, QueenStatus* q) {
  DynBlock* d = sb->DynPtr;
  d->Velocity = {};
  if (q->MovementPhase == 0) {
    HModel_TweenToSequence(&q->Model, WalkTween, 19, 18, Natural(q, 19, 18), 0);
    q->Model.Flags = (q->Model.Flags | HModelFlag_Playing) & ~(HModelFlag_Looped | HModelFlag_LoopAfterTween);
    // Queen_ClimbOffset counts from this point, so it is recorded once, before she moves.
    q->ClimbStart = d->Position;
    // Gravity is off while the displacements below carry her, or it would pull against them. Both
    // flags are put back when the climb ends.
    d->Flags = (d->Flags & ~DynFlag_Gravity) | DynFlag_Pusher;
    q->MovementPhase = 1;
  }
  const Vector back = {-ONE_FIXED, 0, 0};
  Npc_TurnToFace(sb, &back, TurnRate, nullptr);
  // During the tween the timer does not yet belong to the climbing sequence, so she only turns.
  if (Tweening(q)) return;
  const int32_t t = q->Model.Timer;
  const Vector to = npc_vec::Plus(q->ClimbStart, Queen_ClimbOffset(t));
  // The step is taken from where she actually is to where the climb should have her, so an error
  // in one frame is made up in the next.
  d->Displacement = npc_vec::Minus(to, d->Position);
  // The offset has been constant since 42739, so ending before the timer's full 65535 cuts off no
  // movement.
  if (t > 62000) {
    q->Movement = QueenMove_Standby;
    q->NextMovement = 0;
    q->MovementPhase = 0;
    Queen_ReleaseObject(sb);
    d->Flags = (d->Flags | DynFlag_Gravity) & ~DynFlag_Pusher;
    Queen_PlantFoot(sb, 1);
  }
}

}  // namespace

// The climb's path by sequence timer: still at first, then straight up, then across with the
// height held, then at rest. Negative y is up. Halfway through the rise, at t = 11872, y is -6771
// * 4274 / 8548, cut to -3385.
Vector Queen_ClimbOffset(int32_t t) {
  if (t <= 7597) return {0, 0, 0};
  if (t <= 16145) return {0, int32_t(int64_t(-6771) * (t - 7598) / 8548), 0};
  if (t <= 42739)
    return {int32_t(int64_t(-3266) * (t - 16146) / 26594), -6771, int32_t(int64_t(-372) * (t - 16146) / 26594)};
  return {-3266, -6771, -372};
}

void Queen_PlantFoot(StrategyBlock* sb, int foot) {
  QueenStatus* q = StatusOf(sb);
  if (!q) return;
  // The pose must be brought up to date first, because the section's world position is recorded
  // below as the spot to hold.
  Position(sb, q);
  q->PlantedFoot = foot;
  q->PlantedFootSection = HModel_FindSectionByName(q->Model.SectionRoot, foot == 1 ? "right foot" : "left foot");
  if (q->PlantedFootSection) q->PlantedFootPosition = q->PlantedFootSection->WorldPosition;
}

void Queen_StepOnPlantedFoot(StrategyBlock* sb) {
  QueenStatus* q = StatusOf(sb);
  if (!q || !sb->DynPtr) return;
  Position(sb, q);
  DynBlock* d = sb->DynPtr;
  const HModelSection* foot = q->PlantedFootSection;
  if (!foot || FrameTime <= 0) {
    d->Velocity = {};
    return;
  }
  // The velocity that carries the foot back to its recorded spot within one frame. A foot planted
  // at z 1000 and now at 900, with a FrameTime of 4096 (a sixteenth), gives 1600. Height is left
  // out, so only sliding along the ground is corrected.
  Vector v = {Fixed_Div(q->PlantedFootPosition.x - foot->WorldPosition.x, FrameTime), 0,
              Fixed_Div(q->PlantedFootPosition.z - foot->WorldPosition.z, FrameTime)};
  const Vector forward = Row(d->Orientation, 2);
  // The planted foot may not drag her backward. She stops instead, and the foot is planted again
  // where it now is, so that the difference does not carry over to later frames.
  if (Vector_Dot(&v, &forward) < 0) {
    v = {};
    Queen_PlantFoot(sb, q->PlantedFoot);
  }
  d->Velocity = v;
}

const char* Queen_MovementName(int32_t movement) {
  // The names are indexed by movement value, so a new movement needs an entry at its own place and
  // a higher bound below.
  static const char* const names[17] = {"Standby",  "Step Forward", "Step Back",     "Turn Left", "Turn Right",
                                        "Come To Point", "Taunt", "Hiss",          "Left Swipe", "Right Swipe",
                                        "Charging", "Closing",      "Jumping",       "Butt charging", "Butt attack",
                                        "Stunned",  "Climbing"};
  return movement >= 0 && movement <= 16 ? names[movement] : "";
}

// One frame of her movement: each state reads and sets Movement, NextMovement and MovementPhase,
// and a change made by one handler is acted on at the next call. The handlers use DynPtr
// unchecked, relying on the test here.
void Queen_MovementStep(StrategyBlock* sb, int jumpRequested) {
  QueenStatus* q = StatusOf(sb);
  if (!q || !sb->DynPtr) return;
  TracePrint("Queen State: %s\n", Queen_MovementName(q->Movement));
  // Her sequences run whether or not she is drawn this frame.
  Position(sb, q);
  if (jumpRequested) {
    // Only the walking and closing states can turn into a jump; in others the request is dropped.
    switch (q->Movement) {
      case QueenMove_ComeToPoint:
      case QueenMove_Charging:
      case QueenMove_Closing:
      case QueenMove_ButtCharging:
        TracePrint("Jumping\n");
        sb->DynPtr->Impulse.y -= 10000;
        q->Movement = QueenMove_Jumping;
        q->NextMovement = 0;
        q->MovementPhase = 0;
        // Jumping must not run in this same frame: it takes the on-ground flag for a landing, and
        // she has not left the ground yet.
        return;
      default: break;
    }
  }
  switch (q->Movement) {
    case QueenMove_Standby: Standby(sb, q); break;
    case QueenMove_ComeToPoint: ComeToPoint(sb, q); break;
    case QueenMove_Taunt: OnTheSpot(sb, q, 1, 0, false); break;
    case QueenMove_Hiss: OnTheSpot(sb, q, 0, 50000, true); break;
    case QueenMove_Charging: Charge(sb, q); break;
    case QueenMove_Closing: Closing(sb, q); break;
    case QueenMove_Jumping: Jumping(sb, q); break;
    case QueenMove_ButtCharging: ButtCharge(sb, q); break;
    case QueenMove_ButtAttack: ButtAttack(sb, q); break;
    case QueenMove_Stunned: sb->DynPtr->Velocity = {}; break;
    case QueenMove_Climbing: Climb(sb, q); break;
    default: sb->DynPtr->Velocity = {}; break;
  }
}
