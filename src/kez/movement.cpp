/*
 * Turns one frame of the player's input requests into speed, jumps, turning, crouching, wall
 * climbing and view pitch. Player_MoveByRequests is the hub: it works out target speeds, eases the
 * stored speeds toward them, and writes velocity, spin and impulse to the dynamics block. The
 * helpers for jumping, crouching and climbing then adjust that block and the shared ClimbState and
 * CrouchLatch, which carry over between frames. Their order matters: the jump speed is stored
 * before the jump test, and climbing upkeep runs after crouching. Species 2 takes its own path
 * through most helpers, since only it grabs walls.
 */
#include "kez/movement.h"

#include <cstdlib>

#include "engine/dblocks.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "kez/PVisible.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/grapple.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/player_damage.h"
#include "kez/strategy.h"
#include "kez/los.h"
#include "platform/frametimer.h"

PlayerClimbState ClimbState;
int32_t CrouchLatch = 1;
Fixed CentreViewTimer;
int32_t ClimbingHold;

namespace {

// Indexed by the result of Species(), so the order follows the species numbers 0, 1 and 2.
constexpr int32_t TopSpeed[3] = {15000, 16000, 18000};
constexpr int32_t FullTurnRate = 2000;
constexpr int32_t JumpSpeed = 9000;
constexpr int32_t ForwardBraking = 12000;   // per 16384 of frame time: 48000 a second
constexpr int32_t SidewaysBraking = 10000;  // 40000 a second
constexpr int32_t JetpackLift = 40000;
constexpr int32_t JetpackTopSpeed = -10000;
constexpr int32_t NearlyOne = 60000;  // a Fixed component this close to 1.0 counts as straight
constexpr Fixed AttachWindowTime = 0x5555;  // 1/3 s
constexpr Fixed ClimbAirLimit = 49152;      // 0.75 s
constexpr int32_t WallReach = 3300;
constexpr Fixed CentreViewDelay = 16384;  // 0.25 s

// Folds anything other than 1 or 2 to 0, which keeps the result a valid index into TopSpeed.
int Species() { return Kez.PlayerSpecies == 1 || Kez.PlayerSpecies == 2 ? Kez.PlayerSpecies : 0; }

// current moved toward target; a reversal starts again from rest.
int32_t Accelerate(int32_t current, int32_t target, int32_t braking) {
  // Without this, reversing would spend several frames sliding the old way before the new
  // direction took hold.
  if ((current > 0 && target < 0) || (current < 0 && target > 0)) current = 0;
  if (target != 0) {
    // The step is four times the target per second, so full speed takes a quarter of a second from
    // rest. With target 15000 and FrameTime 1024 (1/64 s) it is about 937 a frame. The result is
    // clamped at the target, so it never overshoots.
    const int32_t step = std::abs(Fixed_Mul(4 * target, FrameTime));
    if (current < target) return current + step < target ? current + step : target;
    return current - step > target ? current - step : target;
  }
  // Braking applies only when the target is zero. With FrameTime 1024 and 12000 it takes off 750 a
  // frame, stopping at exactly 0.
  const int32_t b = (int32_t)((int64_t)FrameTime * braking / 16384);
  if (current > 0) return current > b ? current - b : 0;
  if (current < 0) return -current > b ? current + b : 0;
  return 0;
}

// Halving that rounds toward zero.
int32_t Half(int32_t v) { return v / 2; }

Vector ScaledBy(const Vector& v, int32_t s) { return {Fixed_Mul(v.x, s), Fixed_Mul(v.y, s), Fixed_Mul(v.z, s)}; }
void SubtractFrom(Vector& a, const Vector& b) { a = {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The view's forward direction (the player's body when there is no view).
Vector ViewForward(const DynBlock* d) {
  if (Global_VDB_Ptr) {
    // The view matrix holds the forward direction in its third column, while the body's
    // orientation below holds it in its third row.
    const Matrix& m = Global_VDB_Ptr->ViewMatrix;
    return {m.m13, m.m23, m.m33};
  }
  return {d->Orientation.m31, d->Orientation.m32, d->Orientation.m33};
}

// Ends climbing but keeps two fields: losing JumpWasDown would make a jump control that is still
// held look like a fresh press next frame, and JumpSpeed is this frame's value.
void ClearClimb() {
  const int32_t jumpWasDown = ClimbState.JumpWasDown, jumpSpeed = ClimbState.JumpSpeed;
  ClimbState = {};
  ClimbState.JumpWasDown = jumpWasDown;
  ClimbState.JumpSpeed = jumpSpeed;
}

// Starts a climb with one second on DetachTimer, within which gravity must turn toward the wall or
// ClimbUpkeep lets go. The impulse goes against the normal, so it presses the body into the wall;
// a zero normal gives no push.
void GrabWall(DynBlock* d, const Vector& normal, int32_t push) {
  ClimbState.Climbing = 1;
  ClimbState.OnWall = 0;
  ClimbState.DetachTimer = ONE_FIXED;
  ClimbState.AttachWindow = 0;
  if (normal.x || normal.y || normal.z) {
    SubtractFrom(d->Impulse, ScaledBy(normal, push));
    d->SurfaceTimer = -1;
  }
}

void PlayJumpVoice(PlayerStatus* p) {
  // A handle of -1 means no voice is playing, so a jump never cuts off a line already being
  // spoken.
  if (p->VoiceSound != -1) return;
  PlayerVoice_Play(Species() == 1 ? 8 : 14, nullptr, 1);
}

// The jump test on the ground: the first report under the feet (or, for
// the Ozrak, any steep surface) decides.
void TryJump(StrategyBlock* sb, PlayerStatus* p, int species, int fresh, int32_t jump, Vector& velocity) {
  DynBlock* d = sb->DynPtr;
  for (const CollisionReport* r = d->Reports; r; r = r->Next) {
    // The normal must point against gravity to within about 24 degrees (60000/65536 is the
    // cosine). Gravity direction is used rather than world up, so the test also holds for a
    // climber whose gravity has turned.
    const bool ground = Vector_Dot(&r->Normal, &d->GravityDirection) < -NearlyOne;
    if (!ground && !(species == 2 && std::abs(r->Normal.y) < NearlyOne)) continue;
    // These species ignore fresh, so holding jump leaps again each time they stand on ground.
    // Species 2 needs a new press.
    if (species != 2) {
      SubtractFrom(d->Impulse, ScaledBy(d->GravityDirection, jump));
      d->SurfaceTimer = 0;
      PlayJumpVoice(p);
      return;
    }
    if (!fresh) return;
    const Vector v = ViewForward(d);
    // Jumping while climbing springs away from the surface. The attach window is closed as well,
    // otherwise ClimbUpkeep could grab the same wall again in this very frame.
    if (ClimbState.Climbing) {
      ClimbState.Climbing = ClimbState.OnWall = 0;
      ClimbState.AttachWindow = 0;
      ClimbState.AttachWindowOpen = 0;
      SubtractFrom(d->Impulse, ScaledBy(d->GravityDirection, ClimbState.JumpSpeed));
      d->SurfaceTimer = -1;
      return;
    }
    // Forward plus jump near a wall grabs it instead of leaping. This happens while still on the
    // ground, so ClimbUpkeep does not treat the same fresh press as letting go.
    Vector normal;
    if ((p->Requests & Request_Forward) && Player_FindWallContact(d, &v, &normal)) {
      GrabWall(d, normal, ClimbState.JumpSpeed);
      return;
    }
    // No wall in reach with forward held: the same pounce or leap as without forward.
    if (p->Crouched == 1 && Vector_Dot(&v, &d->GravityDirection) < -32768) {
      const Vector pounce = ScaledBy(v, 3 * ClimbState.JumpSpeed);
      d->Impulse = {d->Impulse.x + pounce.x, d->Impulse.y + pounce.y, d->Impulse.z + pounce.z};
    } else {
      SubtractFrom(d->Impulse, ScaledBy(d->GravityDirection, ClimbState.JumpSpeed));
      // The velocity is still in the body's frame here, so z is forward; the caller rotates it
      // into the world afterwards.
      velocity.z += ClimbState.JumpSpeed;
    }
    d->SurfaceTimer = -1;
    return;
  }
}

void Jetpack(StrategyBlock* sb, PlayerStatus* p, bool firing) {
  DynBlock* d = sb->DynPtr;
  if (firing) {
    // Up is negative y. The limit is tested before the lift is added, so the speed may pass -10000
    // by up to one frame's lift.
    if (d->Impulse.y > JetpackTopSpeed) d->Impulse.y -= Fixed_Mul(JetpackLift, FrameTime);
    if (sb->DisplayPtr) FLOW(Light_AddObjectEffect)(sb->DisplayPtr, 8);
    // JetpackSound doubles as the on/off memory: -1 means the running sound is not playing, so the
    // start and stop sounds play once per burst rather than every frame.
    if (p->JetpackSound == -1) {
      GameSound_Start(175, "h");
      GameSound_Start(176, "el", &p->JetpackSound);
    }
  } else if (p->JetpackSound != -1) {
    GameSound_Start(177, "h");
    GameSound_Halt(p->JetpackSound);
    p->JetpackSound = -1;
  }
}

// Crouching starts here at once, but standing up is only asked for through DynFlag_StandUp;
// Crouched is not cleared here. CrouchLatch makes one press count once: in toggle mode a press
// crouches, the release re-arms the latch, and the next press asks to stand.
void Crouching(DynBlock* d, PlayerStatus* p, int species) {
  const bool allowed = p->MoveScale.Flags & 1;
  const bool held = p->Requests & Request_Crouch;
  if (species == 2 && ClimbState.Climbing) {
    if (allowed) p->Crouched = 1;
    d->Flags &= ~DynFlag_StandUp;
    CrouchLatch = 1;
  } else if (!p->Crouched) {
    if (allowed) {
      if (!held)
        CrouchLatch = 1;
      else if (CrouchLatch)
        p->Crouched = 1, CrouchLatch = 0;
    }
    d->Flags &= ~DynFlag_StandUp;
  } else if (d->Flags & DynFlag_StandUp) {
    // While standing up is still pending, a new press cancels it and the player stays down.
    if (allowed) {
      if (!held)
        CrouchLatch = 1;
      else if (CrouchLatch)
        d->Flags &= ~DynFlag_StandUp, CrouchLatch = 0;
    }
  } else {
    // Losing permission to crouch asks for standing up whatever the control is doing.
    if (!allowed) d->Flags |= DynFlag_StandUp;
    if (CrouchMode == 1) {
      if (!held)
        CrouchLatch = 1;
      else if (CrouchLatch)
        d->Flags |= DynFlag_StandUp, CrouchLatch = 0;
    } else if (!held) {
      d->Flags |= DynFlag_StandUp;
    }
  }
}

void ClimbUpkeep(DynBlock* d, PlayerStatus* p, int fresh, bool jumpDown, bool onGround) {
  bool tried = false, grabbed = false;
  // The window lets a leap begun on the ground catch a wall shortly afterwards: each frame until
  // it runs out tries again, provided forward is held.
  if (!ClimbState.Climbing && ClimbState.AttachWindow > 0) {
    ClimbState.AttachWindow -= FrameTime;
    Vector normal;
    const Vector v = ViewForward(d);
    if ((p->Requests & Request_Forward) && Player_FindWallContact(d, &v, &normal)) {
      GrabWall(d, normal, ClimbState.JumpSpeed ? ClimbState.JumpSpeed : JumpSpeed);
      grabbed = true;
    }
    tried = true;
  }
  if (tried || ClimbState.Climbing) {
    if (onGround) {
      ClimbState.AirTime = 0;
    } else {
      ClimbState.AirTime += FrameTime;
      // A press in the air lets go and closes the window it opened, so it
      // gets one try at a wall; the press that made this frame's grab does
      // not also let go of it.
      if (fresh && !grabbed) ClearClimb();
    }
  }
  // Once gravity has turned, more than 0.75 s without ground contact counts as having lost the
  // wall.
  if (ClimbState.OnWall && ClimbState.AirTime > ClimbAirLimit) {
    ClearClimb();
  } else if (ClimbState.Climbing) {
    if (ClimbingHold && !jumpDown) {
      ClearClimb();
    } else if (d->GravityDirection.y <= NearlyOne) {
      // Gravity has tilted away from world down, which is the sign that the climber has really
      // reached the wall.
      ClimbState.OnWall = 1;
    } else {
      ClimbState.DetachTimer -= FrameTime;
      // Gravity points down again: either the climber came back to the floor after being on a
      // wall, or the second allowed for reaching one has run out.
      if ((ClimbState.OnWall && onGround) || ClimbState.DetachTimer < 1) ClearClimb();
    }
  }
  if (ClimbState.Climbing)
    d->Flags &= ~DynFlag_WorldGravity;
  else
    d->Flags |= DynFlag_WorldGravity;
}

void ViewPitchStep(PlayerStatus* p, int species, Fixed look) {
  // Pitch limits with 4096 units to the full turn and 1024 as level: species 2 can look a full 90
  // degrees up or down, the others 896 units, about 79 degrees.
  const int32_t low = species == 2 ? 0 : 128, high = species == 2 ? 2048 : 1920;
  if (AutoCentreView && p->ForwardRequest != 0) {
    CentreViewTimer += FrameTime;
    // Looking up or down holds centring off but does not restart the timer, so centring resumes as
    // soon as the look control is released.
    if (CentreViewTimer > CentreViewDelay && !(p->Requests & (Request_LookUp | Request_LookDown)))
      p->Requests |= Request_CentreView;
  } else {
    CentreViewTimer = 0;
  }
  // One second gives 1024 units, so full look speed is 90 degrees a second; centring below runs at
  // twice that and stops exactly at level.
  const int32_t step = FrameTime / 64;
  int32_t s = (p->ViewPitch + 1024) & 4095;  // level at 1024
  const int32_t change = (int32_t)((int64_t)look * step / 65536);
  if (p->Requests & Request_LookUp) {
    // The sign comes from look itself, so both directions add. Looking up needs a negative value,
    // as it moves toward the low limit.
    s += change;
    if (s < low) s = low;
  }
  if (p->Requests & Request_LookDown) {
    s += change;
    if (s > high) s = high;
  }
  if (p->Requests & Request_CentreView) {
    if (s > 1024)
      s = s - 2 * step > 1024 ? s - 2 * step : 1024;
    else if (s < 1024)
      s = s + 2 * step < 1024 ? s + 2 * step : 1024;
  }
  p->ViewPitch = (s - 1024) & 4095;
}

}  // namespace

void Player_ResetMovement(StrategyBlock* sb) {
  Player_ClearInputRequests(sb);
  if (PlayerStatusPtr) {
    PlayerStatusPtr->Crouched = 0;
    PlayerStatusPtr->ViewPitch = 0;
  }
  ClimbState = {};
  CrouchLatch = 1;
  CentreViewTimer = 0;
}

int Player_FindWallContact(DynBlock* d, const Vector* direction, Vector* normalOut) {
  if (!d || !direction || !normalOut) return 0;
  for (const CollisionReport* r = d->Reports; r; r = r->Next) {
    // Rejects floors and ceilings alike, since the absolute value is compared.
    if (std::abs(r->Normal.y) < NearlyOne) {
      *normalOut = r->Normal;
      return 1;
    }
  }
  const Vector origin = Global_VDB_Ptr ? Global_VDB_Ptr->ViewPosition : d->Position;
  // The ray's result arrives in the shared LosHit, so it must be read before another ray is cast.
  Los_FirstHit(direction, &origin, 0, PlayerDisplayBlock);
  if (LosHit.Distance <= WallReach && std::abs(LosHit.Normal.y) < NearlyOne) {
    *normalOut = LosHit.Normal;
    return 1;
  }
  return 0;
}

void Player_UpdateAlive(StrategyBlock* sb) {
  Player_ReadInputRequests(sb);
  Player_MoveByRequests(sb);
}

void Player_MoveByRequests(StrategyBlock* sb) {
  PlayerStatus* p = PlayerStatusPtr;
  DynBlock* d = sb ? sb->DynPtr : nullptr;
  if (!p || !d) return;
  const int species = Species();
  const uint32_t r = p->Requests;
  const bool onGround = d->Flags & DynFlag_OnGround;

  // Ozrak: a fresh press of jump opens the window in which a wall may be grabbed.
  const bool jumpDown = (r & Request_Jump) || JumpHeld;
  int fresh = 0;
  if (species == 2) {
    fresh = jumpDown && !ClimbState.JumpWasDown;
    ClimbState.JumpWasDown = jumpDown;
    // Opens the window only when not climbing; during a climb the same press means letting go.
    if (fresh && !ClimbState.Climbing) ClimbState.AttachWindow = AttachWindowTime, ClimbState.AttachWindowOpen = 1;
    if (!jumpDown) ClimbState.AttachWindowOpen = 0;
    // With climbing hold on, the window is refilled for as long as the opening press is held.
    if (ClimbingHold && ClimbState.AttachWindowOpen && !ClimbState.Climbing) ClimbState.AttachWindow = AttachWindowTime;
  }
  if (species == 1) {
    if (r & Request_VisionCycle) VisionMode_CycleVorrak();
    if ((r & Request_Grapple) && (p->Status & PlayerStatus_HasGrapple)) Grapple_Toggle();
  }
  if (r & Request_Operate) Player_OperateInView();

  // Targets.
  const int32_t top = TopSpeed[species];
  // The modifier turns the turn control into strafing, unless a real strafe request is present;
  // the spin below is then zeroed.
  const Fixed strafeSource = ((r & Request_StrafeModifier) && p->StrafeRequest == 0) ? p->TurnRequest : p->StrafeRequest;
  int32_t strafeTarget = (int32_t)((int64_t)strafeSource * top / 65536);
  int32_t forwardTarget = (int32_t)((int64_t)p->ForwardRequest * top / 65536);
  int32_t turnTarget = (int32_t)((int64_t)p->TurnRequest * FullTurnRate / 65536);
  if (turnTarget > 0) ++turnTarget;
  Fixed look = p->LookRequest;
  if (ActiveCheatMode == 6) turnTarget = -turnTarget, strafeTarget = -strafeTarget;
  if (ZoomLevel > 0) turnTarget >>= ZoomLevel, look >>= ZoomLevel;
  // Species 2 may run while crouched, the others only standing. Anyone not running gets half
  // speed, and species 1 also gets half when running backward.
  const bool running = (species == 2 || p->Crouched == 0) && (r & Request_Run) && (p->MoveScale.Flags & 2);
  if (!running) {
    strafeTarget = Half(strafeTarget);
    forwardTarget = Half(forwardTarget);
  } else if (species == 1 && p->ForwardRequest < 0) {
    forwardTarget = Half(forwardTarget);
  }
  forwardTarget = Fixed_Mul(forwardTarget, p->MoveScale.ForwardStrafe);
  strafeTarget = Fixed_Mul(strafeTarget, p->MoveScale.ForwardStrafe);
  turnTarget = Fixed_Mul(turnTarget, p->MoveScale.Turn) + (turnTarget > 0 ? 1 : 0);
  const int32_t jump = Fixed_Mul(JumpSpeed, p->MoveScale.Jump);
  // Must precede TryJump and ClimbUpkeep, which both read it.
  if (species == 2) ClimbState.JumpSpeed = jump;

  // Speeds.
  const int32_t forward = Accelerate(p->ForwardSpeed, forwardTarget, ForwardBraking);
  const int32_t strafe = Accelerate(p->StrafeSpeed, strafeTarget, SidewaysBraking);

  const bool jetpack = (r & Request_Jetpack) && (p->Status & PlayerStatus_HasJetpack);
  Jetpack(sb, p, jetpack);

  // Velocity in the body's frame, then into the world.
  const bool strafing = r & (Request_StrafeModifier | Request_StrafeLeft | Request_StrafeRight);
  Vector v;
  bool set = true;
  // Control weakens off the ground: from a forward speed of 15000 the jetpack gives 7500 and
  // touching a surface 1875. With neither, velocity is left alone so the body keeps its momentum.
  if (onGround)
    v = {strafing ? strafe : 0, 0, forward};
  else if (jetpack)
    v = {strafing ? strafe / 4 : 0, 0, forward > 0 ? forward / 2 : forward / 4};
  else if (d->Reports)
    v = {0, 0, forward / 8};
  else
    set = false;
  // Has to come before the rotation, because a leap adds to the forward part of v.
  if (onGround && (species == 2 ? jumpDown : (r & Request_Jump) != 0)) TryJump(sb, p, species, fresh, jump, v);
  if (set) {
    Vector_Rotate(&v, &d->Orientation);
    d->Velocity = v;
  }

  // Turning.
  d->Spin = {0, (r & Request_StrafeModifier) ? 0 : turnTarget, 0};
  p->TurnRate = turnTarget;
  // The eased ground speeds are stored, not the reduced airborne ones, so the next frame's easing
  // continues from them.
  p->ForwardSpeed = forward;
  p->StrafeSpeed = strafe;
  if (d->Spin.y != 0) {
    // Turn for this frame, wrapped to 0..4095. A spin of -2000 with FrameTime 1024 gives -32,
    // which becomes 4064.
    const Euler e = {0, (int32_t)(((int64_t)d->Spin.y * FrameTime) >> 16) & 4095, 0};
    Matrix turn;
    Matrix_FromEuler(&e, &turn);
    Matrix_Transpose(&turn);
    Matrix_Multiply(&d->Orientation, &turn, &d->Orientation);
    // The angles are derived again so that they agree with the turned matrix.
    Matrix_ToEuler(&d->Orientation, &d->Angles);
  }

  Crouching(d, p, species);
  if (species == 2) ClimbUpkeep(d, p, fresh, jumpDown, onGround);
  ViewPitchStep(p, species, look);
  Grapple_PullPlayer();
}
