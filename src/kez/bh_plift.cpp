/*
 * Moves a platform between two heights, with y growing downward, so Top is the smaller value. A
 * lift at rest is called by a player, waits out a delay, travels to the other end and comes to
 * rest again; the frame update drives these states and Travel sets the displacement for the frame.
 * Network mode decides who is in charge: mode 2 only asks for a start and follows the states it is
 * given, while mode 1 also looks at remote players and sends its state out. Enabled gates only the
 * start of a trip, not one already begun.
 */
#include "kez/bh_plift.h"

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_track.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/objsetup.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

// Outgoing messages go through this table, so the calls can be replaced; PlatformLiftNet_Reset
// puts the normal ones back.
PlatformLiftNetCalls PlatformLiftNet = {NetMsg_AddLiftState, NetMsg_AddLiftRequest};

void PlatformLiftNet_Reset() { PlatformLiftNet = {NetMsg_AddLiftState, NetMsg_AddLiftRequest}; }

namespace {

constexpr int32_t CallRange = 5000;
constexpr int32_t UnderNormal = -46340;  // about -0.7071: the obstacle is under the lift
constexpr int32_t OnNormal = 46340;
constexpr int32_t RiderPush = 5000;
// Number of updates over which mode 1 repeats a change, so that one lost message does not matter.
constexpr int32_t NetworkRepeats = 5;

// Null unless the block is of type 18, whose DataPtr has this layout.
PlatformLiftStatus* StatusOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 18 ? static_cast<PlatformLiftStatus*>(sb->DataPtr) : nullptr;
}

StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

int32_t Middle(const PlatformLiftStatus* d) { return (d->Top + d->Bottom) / 2; }

// A disabled lift ignores the call. Otherwise the delay begins; the direction is chosen only when
// it has run out.
void Start(PlatformLiftStatus* d) {
  if (!d->Enabled) return;
  d->State = PlatformLift_AboutToMove;
  d->Timer = PlatformLiftDelay;
  d->NetworkCount = NetworkRepeats;
}

bool WithinCall(const StrategyBlock* other, const Vector& callPoint) {
  return other && other->DynPtr && Vector_Distance(&other->DynPtr->Position, &callPoint) < CallRange;
}

// The host starts the lift for anyone near the end it is away from.
bool HostCalled(StrategyBlock* sb, const PlatformLiftStatus* d) {
  const DynBlock* dyn = sb->DynPtr;
  const int32_t y = dyn->Position.y;
  // The call point is the end farther from the lift. With Top 0, Bottom 10000 and the lift at 0,
  // it lies at 10000, so someone waiting below brings it down.
  const bool nearerTop = y - d->Top < d->Bottom - y;
  const Vector callPoint = {dyn->Position.x, nearerTop ? d->Bottom : d->Top, dyn->Position.z};
  if (WithinCall(PlayerObject(), callPoint)) return true;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* other = ActiveStrategyBlocks[i];
    // Type 40 objects stand for remote things of several kinds; only player kinds may call the
    // lift.
    if (other->BehaviourType != 40) continue;
    const auto* ghost = static_cast<const NetGhostData*>(other->DataPtr);
    if (ghost && NetGhost_IsPlayerKind(ghost->Kind) && WithinCall(other, callPoint)) return true;
  }
  return sb->DisplayPtr && PlatformLift_PlayerIsOn(dyn);
}

// Works only while the lift has a display block. Besides standing on it, being in the other half
// of its travel is enough: with a middle of -4000, a lift at 0 comes for a player at -7000. There
// is no limit on distance here.
bool SinglePlayerCalled(StrategyBlock* sb, const PlatformLiftStatus* d) {
  if (!sb->DisplayPtr) return false;
  if (PlatformLift_PlayerIsOn(sb->DynPtr)) return true;
  const StrategyBlock* player = PlayerObject();
  if (!player || !player->DynPtr) return false;
  const int32_t middle = Middle(d);
  return (player->DynPtr->Position.y < middle) != (sb->DynPtr->Position.y < middle);
}

// Arrival at an end: a one-shot lift stays there until enabled again.
void Arrive(StrategyBlock* sb, PlatformLiftStatus* d) {
  PlatformLift_Stop(sb);
  if (d->OneShot) d->Enabled = 0;
}

// What the lift does to the objects it touches on the way down.
void CrushAndCarry(const DynBlock* dyn) {
  for (const CollisionReport* r = dyn->Reports; r; r = r->Next) {
    StrategyBlock* other = r->Obstacle;
    if (!other) continue;
    // The two tests split contacts at about 45 degrees; those nearer to sideways are left alone.
    if (r->Normal.y < UnderNormal) {
      // Scaled by FrameTime, so the damage over a given time does not depend on the frame rate.
      FLOW(Damage_ToObject)(other, &CrushDamageProfile, 100 * FrameTime, nullptr);
    } else if (r->Normal.y > OnNormal && other->DynPtr && other->DynPtr->Impulse.y < RiderPush) {
      // Raises the downward push to a minimum so that a rider keeps up with the sinking floor; a
      // stronger one is kept.
      other->DynPtr->Impulse.y = RiderPush;
    }
  }
}

void Travel(StrategyBlock* sb, PlatformLiftStatus* d) {
  DynBlock* dyn = sb->DynPtr;
  const int32_t y = dyn->Position.y;
  // The product is taken in 64 bits before the shift, since two fixed-point values can overflow
  // 32.
  const int32_t step = static_cast<int32_t>((int64_t(FrameTime) * PlatformLiftSpeed) >> 16);
  dyn->Displacement = {0, 0, 0};
  if (d->State == PlatformLift_MovingUp) {
    if (y <= d->Top) return Arrive(sb, d);
    // The last step is cut to end exactly at Top: at y 100 with Top 0, a step of 300 becomes -100.
    // Arrival is noticed by a later call, which finds y at the end.
    dyn->Displacement.y = -step < d->Top - y ? d->Top - y : -step;
  } else {
    if (y >= d->Bottom) return Arrive(sb, d);
    dyn->Displacement.y = step > d->Bottom - y ? d->Bottom - y : step;
    if (Kez.NetworkMode != 2) CrushAndCarry(dyn);
  }
  // The moving sound waits until the start sound is absent, silent or within one frame of its end,
  // so the two follow on without a gap.
  TrackSound* start = d->StartSound;
  if (start && start->Handle != -1) TrackSound_Update(start, &dyn->Position);
  if (TrackSound* moving = d->MovingSound) {
    if (moving->Handle != -1)
      TrackSound_Update(moving, &dyn->Position);
    else if (!start || start->Handle == -1 || start->Remaining <= FrameTime)
      TrackSound_Start(moving, &dyn->Position);
  }
}

}  // namespace

void* PlatformLift_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const PlatformLiftTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  auto* d = static_cast<PlatformLiftStatus*>(AllocMem(sizeof(PlatformLiftStatus)));
  if (!d) {
    AllocationFailed = 1;
    return nullptr;
  }
  *d = PlatformLiftStatus{};
  d->StartPosition = t->Position;
  // A negative Travel goes up from the placed position, a positive one down. Position 1000 with
  // Travel -3000 gives Top -2000 and Bottom 1000, so Top never exceeds Bottom.
  d->Top = t->Travel < 0 ? t->Position.y + t->Travel : t->Position.y;
  d->Bottom = t->Travel < 0 ? t->Position.y : t->Position.y + t->Travel;
  d->MovingSound = t->MovingSound;
  d->StartSound = t->StartSound;
  d->StopSound = t->StopSound;
  d->Enabled = t->Enabled;
  d->OneShot = t->OneShot;
  // If no dynamics block can be had, the object is still made, but PlatformLift_Update does
  // nothing with it.
  if (DynBlock* dyn = FLOW(DynBlock_Take)(DynTemplate_Pusher)) {
    dyn->Position = dyn->PrevPosition = t->Position;
    dyn->Velocity = {0, 0, 0};
    dyn->Angles = dyn->PrevAngles = t->Orientation;
    Matrix_FromEuler(&t->Orientation, &dyn->Orientation);
    Matrix_Transpose(&dyn->Orientation);
    dyn->PrevOrientation = dyn->Orientation;
    sb->DynPtr = dyn;
  }
  sb->ShapeIndex = t->ShapeIndex;
  sb->Name = t->OwnName;
  sb->Integrity = 1;
  return d;
}

// Looks for the player among the lift's contact reports, so any touch counts, not just standing on
// top.
int PlatformLift_PlayerIsOn(const DynBlock* dyn) {
  const StrategyBlock* player = PlayerObject();
  if (!dyn || !player) return 0;
  for (const CollisionReport* r = dyn->Reports; r; r = r->Next)
    if (r->Obstacle == player) return 1;
  return 0;
}

// Clears the displacement as well as the state, or the last step would remain set on the lift at
// rest.
void PlatformLift_Stop(StrategyBlock* sb) {
  PlatformLiftStatus* d = StatusOf(sb);
  if (!d) return;
  if (sb->DynPtr) sb->DynPtr->Displacement = {0, 0, 0};
  d->State = PlatformLift_AtRest;
  d->NetworkCount = NetworkRepeats;
  TrackSound_Stop(d->MovingSound);
  TrackSound_Start(d->StopSound, sb->DynPtr ? &sb->DynPtr->Position : nullptr);
}

// Has no effect on a lift that is waiting or moving, so repeated calls neither restart the delay
// nor turn it round.
void PlatformLift_Activate(StrategyBlock* sb) {
  PlatformLiftStatus* d = StatusOf(sb);
  if (!d || d->State != PlatformLift_AtRest) return;
  Start(d);
}

void PlatformLift_SetState(StrategyBlock* sb, int32_t state) {
  PlatformLiftStatus* d = StatusOf(sb);
  // The waiting state is not taken over: in mode 2 the update does not count the delay down, so
  // the lift would stay in it.
  if (!d || state == PlatformLift_AboutToMove) return;
  if (state == PlatformLift_MovingUp && d->State != PlatformLift_MovingUp && d->State != PlatformLift_MovingDown)
    TrackSound_Start(d->StartSound, sb->DynPtr ? &sb->DynPtr->Position : nullptr);
  d->State = state;
}

void PlatformLift_Update(StrategyBlock* sb) {
  PlatformLiftStatus* d = StatusOf(sb);
  if (!d || !sb->DynPtr) return;
  const int mode = Kez.NetworkMode;
  switch (d->State) {
    case PlatformLift_AtRest:
      if (mode == 2) {
        // Mode 2 does not start the lift itself; it sends a request in every update in which the
        // player touches it.
        if (PlatformLift_PlayerIsOn(sb->DynPtr)) PlatformLiftNet.AddLiftRequest(sb);
      } else if (mode == 1 ? HostCalled(sb, d) : SinglePlayerCalled(sb, d)) {
        Start(d);
      }
      break;
    case PlatformLift_AboutToMove:
      if (mode == 2) break;
      if (d->Timer > 0) d->Timer -= FrameTime;
      if (d->Timer > 0) break;
      TrackSound_Start(d->StartSound, &sb->DynPtr->Position);
      d->Timer = 0;
      // The half the lift is in decides the direction: with Top 0 and Bottom 10000, a lift at
      // 10000 is past 5000 and goes up. Exactly at the middle it goes down.
      d->State = sb->DynPtr->Position.y > Middle(d) ? PlatformLift_MovingUp : PlatformLift_MovingDown;
      d->NetworkCount = NetworkRepeats;
      Travel(sb, d);
      break;
    case PlatformLift_MovingUp:
    case PlatformLift_MovingDown:
      Travel(sb, d);
      break;
    default:
      break;
  }
  // Stands after the switch so that what is sent is the state just reached.
  if (mode == 1 && d->NetworkCount > 0) {
    if (d->State != PlatformLift_AtRest) PlatformLiftNet.AddLiftState(sb);
    --d->NetworkCount;
  }
}

void PlatformLift_Save(StrategyBlock* sb) {
  const PlatformLiftStatus* d = StatusOf(sb);
  uint8_t* out = d && sb->DynPtr ? SaveBlock_Reserve(PlatformLiftSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, PlatformLiftSaveBytes);
  StrategySaveHeader_Write(w, sb, PlatformLiftSaveBytes);
  // Four unused bytes, which PlatformLift_Load skips.
  w.Zero(4);
  DynBlock_WriteImage(w, *sb->DynPtr);
  for (int32_t v : {d->Timer, d->State, d->Enabled, d->OneShot}) w.I32(v);
}

// Reads everything into locals before touching the lift, so a block that fails part way leaves it
// unchanged. Top, Bottom and the sounds are not in the block and stay as PlatformLift_Init set
// them.
void PlatformLift_Load(const uint8_t* block) {
  SaveReader r(block, PlatformLiftSaveBytes);
  StrategyBlock* sb = StrategySaveHeader_Read(r, PlatformLiftSaveBytes, 18);
  if (!sb || !sb->DynPtr) return;
  r.Skip(4);
  DynBlock image;
  if (!DynBlock_ReadImage(r, &image)) return;
  const Fixed timer = r.I32();
  const int32_t state = r.I32(), enabled = r.I32(), oneShot = r.I32();
  if (!r.Ok()) return;
  auto* d = static_cast<PlatformLiftStatus*>(sb->DataPtr);
  d->Timer = timer;
  d->State = state;
  d->Enabled = enabled;
  d->OneShot = oneShot;
  // The contact list belongs to the running game, so the live pointer is carried over before the
  // image replaces the block.
  image.Reports = sb->DynPtr->Reports;
  *sb->DynPtr = image;
}

namespace {

// Only allows or forbids later starts; a lift already waiting or moving finishes its trip.
void PlatformLift_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  if (PlatformLiftStatus* d = StatusOf(sb)) d->Enabled = Request_On(request);
}

void PlatformLift_Destroy(StrategyBlock* sb) {
  // The sound records live in the level pool; only what plays ends here.
  if (PlatformLiftStatus* d = StatusOf(sb))
    for (TrackSound* s : {d->MovingSound, d->StartSound, d->StopSound}) TrackSound_Stop(s);
}

}  // namespace

const BehaviourFunctions PlatformLiftBehaviour = {
    .Init = PlatformLift_Init,
    .Frame = PlatformLift_Update,
    .Request = PlatformLift_Request,
    .Destroy = PlatformLift_Destroy,
    .Save = PlatformLift_Save,
    .Load = PlatformLift_Load,
};
