/*
 * Carries things between the station modules of a lift with a five-state machine, advanced by the
 * frame call of the station that owns the shared LiftControl. A request just marks a station as
 * called; the idle state picks a destination from those marks, and the following states close the
 * door, count travel steps, open the door and wait. The car modules stay where they are: on
 * arrival the objects in the departure module are shifted into the arrival module. When the
 * destination lies in another environment, HandOver fills LiftHandOverData, and
 * Lift_ArriveAfterEnvironmentChange switches the level and picks the trip up from it. Lift_Init
 * has to run for the owner before Lift_ResolveTargets links the other stations to its control
 * block.
 */
#include "kez/bh_lift.h"

#include <cstring>

#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/objsetup.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

// The Control copy in here still has the Stations pointer of the level that was left, so after the
// switch just its plain numbers may be read.
LiftHandOver LiftHandOverData;

namespace {

constexpr Fixed TravelStep = 5 * ONE_FIXED;
constexpr Fixed DoorWait = 2 * ONE_FIXED;
// World units kept free between a carried object's position and the faces of the arrival module's
// box.
constexpr int32_t InsideMargin = 200;
enum : int { LiftStartSound = 9, LiftTravelSound = 10, LiftArriveSound = 11 };

// Null stands both for an index outside the table, such as -1, and for a station that never
// registered, so callers need one test.
LiftStation* StationAt(LiftControl* c, int i) { return i >= 0 && i < c->NumStations ? c->Stations[i] : nullptr; }

// A station of this lift that is not in this level.
bool Elsewhere(const LiftStation* s) { return !s || s->Environment != Kez.Environment; }

// Enters a station record in its lift's table; an index outside the table
// is reported and left out.
void RegisterStation(LiftControl* c, LiftStation* s) {
  if (!c || !s) return;
  if (s->Index < 0 || s->Index >= c->NumStations) {
    dx_strf_log("lift station index %d outside 0..%d\n", s->Index, c->NumStations - 1);
    return;
  }
  // Of two stations with the same index, the one registered later takes the slot.
  c->Stations[s->Index] = s;
}

// The second release object is optional, and a zero name marks its absence.
void SendToReleases(const LiftStation* s, BehaviourRequest r) {
  if (!s) return;
  Behaviour_SendRequest(s->FirstRelease, r, nullptr);
  if (!StrategyBlockName_IsZero(s->SecondReleaseName)) Behaviour_SendRequest(s->SecondRelease, r, nullptr);
}

// Without a car module the origin is returned, so sounds still get a valid position.
Vector ModulePosition(const LiftStation* s) {
  return s && s->CarModule ? s->CarModule->WorldPosition : Vector{0, 0, 0};
}

// Consulted when the carry flag is set: blocks of type 16 and 46, and type 39 blocks of Kind 0,
// are then left in the departure module.
bool StaysBehind(const StrategyBlock* sb) {
  if (sb->BehaviourType == 16 || sb->BehaviourType == 46) return true;
  if (sb->BehaviourType == 39)
    if (auto* d = static_cast<const InanimateData*>(sb->DataPtr); d && d->Kind == 0) return true;
  return false;
}

// Ends a trip within the level. cur is the station reached, while c->Departure still names the one
// left, which is needed to find the objects to bring along.
void Arrive(LiftControl* c, int cur) {
  LiftStation* arrival = StationAt(c, cur);
  LiftStation* departure = StationAt(c, c->Departure);
  c->Destination = -1;
  c->State = LiftState_OpeningDoors;
  const Vector at = ModulePosition(arrival);
  GameSound_Start(LiftArriveSound, "dh", &at);
  if (c->TravelSound != -1) GameSound_Halt(c->TravelSound);
  // -1 means no sound is running; the next departure tests for it before it starts the travel
  // sound again.
  c->TravelSound = -1;
  // The state is already set, so with no arrival record the opening state finds no door and passes
  // straight on to the wait.
  if (!arrival) return;
  Behaviour_SendRequest(arrival->Door, 1, nullptr);
  arrival->Called = 0;
  if (departure && departure->CarModule)
    Lift_MoveObjectsBetweenModules(arrival->CarModule, departure->CarModule, c->CarryFlag);
}

// Takes copies of what the arrival needs while this level's stations can still be read. The module
// is copied whole, not by pointer, since its position and box are used after the switch.
void HandOver(LiftControl* c) {
  LiftHandOverData.Control = *c;
  const LiftStation* departure = StationAt(c, c->Departure);
  const LiftStation* destination = StationAt(c, c->Current);
  LiftHandOverData.Ready = destination ? 1 : 0;
  LiftHandOverData.Environment = destination ? destination->Environment : 0;
  LiftHandOverData.CarName = destination ? destination->CarName : StrategyBlockName{};
  // A difference that may be negative: from a station with 3 quarter turns to one with 1 it is -2.
  LiftHandOverData.QuarterTurns =
      (destination ? destination->QuarterTurns : 0) - (departure ? departure->QuarterTurns : 0);
  LiftHandOverData.DepartureModule = departure && departure->CarModule ? *departure->CarModule : Module{};
  // Emptied before collecting, so that nothing from an earlier trip travels with this one.
  LiftCarry_Clear();
  if (departure && departure->CarModule) LiftCarry_Collect(departure->CarModule);
  LiftHandOverPending = 1;
}

}  // namespace

// Builds one station record and, for the owner, the control block. Other stations can't register
// yet, because their owner is known by name alone until Lift_ResolveTargets.
void* Lift_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const LiftTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  auto* d = static_cast<LiftStationData*>(AllocMem(sizeof(LiftStationData)));
  if (!d) {
    AllocationFailed = 1;
    return nullptr;
  }
  *d = LiftStationData{};
  d->BehaviourType = 17;
  d->OwnerName = t->GroupName;
  d->OwnsControl = t->OwnsControlBlock;
  d->CurrentAtStart = t->LastWord ? 1 : 0;
  LiftStation& s = d->Station;
  s.FirstReleaseName = t->StrategyNames[0];
  s.DoorName = t->StrategyNames[1];
  s.SecondReleaseName = t->StrategyNames[2];
  s.CarName = t->OwnName;
  s.Environment = t->Environment;
  s.Index = t->Words[0];
  s.QuarterTurns = t->Words[1];
  sb->Name = t->OwnName;
  // CarModule stays null for a station of another environment, as its module is not in the current
  // level.
  if (s.Environment == Kez.Environment) s.CarModule = FindModuleByLabel(t->ModuleSlot);
  if (d->OwnsControl) {
    const int n = t->StationCount > 0 ? t->StationCount : 1;
    // One allocation holds the control block with the pointer table directly behind it; a station
    // count below 1 is raised to 1, so the table has at least one slot.
    auto* c = static_cast<LiftControl*>(LevelPool_Alloc(sizeof(LiftControl) + sizeof(LiftStation*) * size_t(n)));
    if (!c) {
      AllocationFailed = 1;
      FreeMem(d);
      return nullptr;
    }
    *c = LiftControl{};
    c->NumStations = n;
    c->Stations = reinterpret_cast<LiftStation**>(c + 1);
    for (int i = 0; i < n; ++i) c->Stations[i] = nullptr;
    c->Destination = c->Departure = -1;
    c->Direction = 1;
    c->TravelSound = -1;
    d->Control = c;
    d->Owner = sb;
    RegisterStation(c, &s);
  }
  return d;
}

// Stations that don't own the control block return at once; otherwise the shared timers would run
// down once per station each frame.
void Lift_Update(StrategyBlock* sb) {
  auto* d = static_cast<LiftStationData*>(sb->DataPtr);
  if (!d || !d->OwnsControl || !d->Control) return;
  LiftControl* c = d->Control;
  int cur = c->Current < 0 ? 0 : c->Current;
  switch (c->State) {
    case LiftState_Idle: {
      auto called = [&](int i) { const LiftStation* s = StationAt(c, i); return s && s->Called; };
      int low = -1, high = -1;
      // low is the lowest called station at or below the car; high, the highest at or above it, is
      // looked for only when low finds none. With the car at 1 and calls at 0 and 3, low is 0 and
      // high stays -1, so the lift goes to 0 first, whichever way it last ran.
      for (int i = 0; i <= cur && low == -1; ++i)
        if (called(i)) low = i;
      if (low == -1)
        for (int i = c->NumStations - 1; i >= cur && high == -1; --i)
          if (called(i)) high = i;
      if (c->Direction == 1) {
        c->Destination = high;
        if (high == -1 && low != -1) c->Destination = low, c->Direction = 0;
      } else {
        c->Destination = low;
        if (low == -1 && high != -1) c->Destination = high, c->Direction = 1;
      }
      // The car is already there: the call is dropped without touching the door, and calls from
      // other stations are considered on the next frame.
      if (c->Destination == cur) {
        c->Destination = -1;
        if (LiftStation* s = StationAt(c, cur)) s->Called = 0;
      } else if (c->Destination != -1) {
        // Kept apart because Current changes with each step of the trip.
        c->Departure = cur;
        if (LiftStation* s = StationAt(c, cur)) Behaviour_SendRequest(s->Door, 0, nullptr);
        c->State = LiftState_ClosingDoors;
      }
      break;
    }
    case LiftState_ClosingDoors: {
      LiftStation* s = StationAt(c, cur);
      // A station outside this level has no door here to wait for, nor releases or sounds to
      // handle.
      if (Elsewhere(s)) {
        c->State = LiftState_Travelling;
        c->TravelTimer = TravelStep;
        break;
      }
      // The door counts as shut once it reports off; until then the releases stay on and the car
      // stays put.
      if (Behaviour_IsSwitchedOn(s->Door)) break;
      c->State = LiftState_Travelling;
      c->TravelTimer = TravelStep;
      SendToReleases(s, 0);
      if (c->TravelSound == -1) {
        const Vector at = ModulePosition(s);
        GameSound_Start(LiftStartSound, "dh", &at);
        GameSound_Start(LiftTravelSound, "delh", &at, &c->TravelSound);
      }
      break;
    }
    case LiftState_Travelling: {
      if (c->Destination < 0 || c->Destination >= c->NumStations) {
        c->State = LiftState_Idle;
        c->Destination = -1;
        break;
      }
      const int step = c->Direction == 1 ? 1 : -1;
      // Towards another environment no travel time is counted: the car passes one station a frame.
      // From 1 to 3 the first frame sets Current to 2, and the second sets 3 and hands over.
      if (Elsewhere(StationAt(c, c->Destination))) {
        c->Current = cur + step;
        if (c->Current == c->Destination) HandOver(c);
        break;
      }
      c->TravelTimer -= FrameTime;
      // A long frame can cover several stations, and the remainder is carried over. With 1 s left
      // and a frame of 7 s the timer goes to -6, then -1, then 4, which is two stations passed.
      // The state test ends the loop after Arrive.
      while (c->TravelTimer <= 0 && c->State == LiftState_Travelling) {
        cur += step;
        c->Current = cur;
        if (cur == c->Destination) {
          Arrive(c, cur);
        } else {
          c->TravelTimer += TravelStep;
        }
      }
      break;
    }
    case LiftState_OpeningDoors:
      // A station without a door has nothing to wait for.
      if (LiftStation* s = StationAt(c, cur); !s || !s->Door || Behaviour_IsSwitchedOn(s->Door)) {
        c->State = LiftState_Waiting;
        c->DoorTimer = DoorWait;
      }
      break;
    case LiftState_Waiting:
      c->DoorTimer -= FrameTime;
      // The releases come back on after the wait, and new calls are looked at from the next frame.
      if (c->DoorTimer < 0) {
        SendToReleases(StationAt(c, cur), 1);
        c->State = LiftState_Idle;
        c->Destination = -1;
      }
      break;
    default:
      c->State = LiftState_Idle;
      break;
  }
}

// Moves each object whose position lies strictly inside the box of one module to the same place in
// the other, by the difference of the two world positions.
void Lift_MoveObjectsBetweenModules(const Module* to, const Module* from, int carryFlag) {
  if (!to || !from) return;
  const Vector shift = {to->WorldPosition.x - from->WorldPosition.x, to->WorldPosition.y - from->WorldPosition.y,
                        to->WorldPosition.z - from->WorldPosition.z};
  const Vector& f = from->WorldPosition;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    DynBlock* dyn = sb->DynPtr;
    if (!dyn || (carryFlag && StaysBehind(sb))) continue;
    const Vector& p = dyn->Position;
    if (!(p.x > f.x + from->MinX && p.x < f.x + from->MaxX && p.y > f.y + from->MinY && p.y < f.y + from->MaxY &&
          p.z > f.z + from->MinZ && p.z < f.z + from->MaxZ))
      continue;
    // The previous position shifts too, so that the jump between modules does not look like
    // movement in that frame.
    for (Vector* v : {&dyn->Position, &dyn->PrevPosition}) {
      v->x += shift.x, v->y += shift.y, v->z += shift.z;
      // Objects with flag 0x10 are shifted but not held inside the margin.
      if (dyn->Flags & 0x10) continue;
      const Vector& w = to->WorldPosition;
      auto clamp = [](int32_t& value, int32_t low, int32_t high) {
        if (value < low) value = low;
        if (value > high) value = high;
      };
      clamp(v->x, w.x + to->MinX + InsideMargin, w.x + to->MaxX - InsideMargin);
      clamp(v->y, w.y + to->MinY + InsideMargin, w.y + to->MaxY - InsideMargin);
      clamp(v->z, w.z + to->MinZ + InsideMargin, w.z + to->MaxZ - InsideMargin);
    }
    if (sb->NearFarManaged) sb->containingModule = const_cast<Module*>(to);
  }
}

void Lift_ArriveAfterEnvironmentChange() {
  // What the trip needs, taken when the lift handed itself over.
  LiftHandOver& h = LiftHandOverData;
  if (!h.Ready) {
    dx_strf_log("lift arrival without a hand-over\n");
    LiftCarry_Clear();
    return;
  }
  // Cleared at once, so a second call without a new hand-over stops at the test above.
  h.Ready = 0;
  const int32_t environment = h.Environment, turns = h.QuarterTurns;
  const StrategyBlockName carName = h.CarName;
  const int32_t current = h.Control.Current, leftFrom = h.Control.Departure, direction = h.Control.Direction;

  SwitchToEnvironment(environment);
  PrepareSwitchedEnvironment();

  // Pointers into the old level are of no use now, so the arrival station is found again by name
  // and its type checked before the cast.
  StrategyBlock* car = StrategyBlock_FindByName(carName);
  auto* data = car && car->BehaviourType == 17 ? static_cast<LiftStationData*>(car->DataPtr) : nullptr;
  const Module* arrivalModule = data ? data->Station.CarModule : nullptr;
  if (arrivalModule) {
    LiftCarry_Turn(arrivalModule, &LiftHandOverData.DepartureModule, turns);
    LiftCarry_Restore();
  }
  if (LiftControl* c = data ? data->Control : nullptr) {
    c->Current = current;
    c->Departure = leftFrom;
    c->Direction = direction;
    // From here Lift_Update goes on as after a trip within the level: door, wait, then idle.
    c->State = LiftState_OpeningDoors;
    c->Destination = -1;
    auto sendAll = [](const LiftStation* s, BehaviourRequest r) {
      SendToReleases(s, r);
      Behaviour_SendRequest(s->Door, r, nullptr);
    };
    // The stations of this level are all switched off first, so that afterwards just the arrival
    // station has its door and releases on.
    for (int i = 0; i < c->NumStations; ++i)
      if (const LiftStation* s = c->Stations[i]; s && !Elsewhere(s)) sendAll(s, 0);
    if (const LiftStation* arrival = StationAt(c, current)) {
      sendAll(arrival, 1);
      // Whatever stood by the second release object joins the car; a station
      // without one has nothing to bring.
      const Module* by = arrival->SecondRelease ? arrival->SecondRelease->containingModule : nullptr;
      if (by && arrival->CarModule && by != arrival->CarModule)
        Lift_MoveObjectsBetweenModules(arrival->CarModule, by, 0);
    }
  }
  LiftCarry_Clear();
  PlayerWeapon_RefreshHudModel();
}

namespace {

void Lift_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  if (auto* d = static_cast<LiftStationData*>(sb->DataPtr)) d->Station.Called = Request_On(request);
}

// Reports on from the call until the car arrives.
int Lift_IsCalled(StrategyBlock* sb) {
  auto* d = static_cast<LiftStationData*>(sb->DataPtr);
  return d ? d->Station.Called : 0;
}

void Lift_ResolveTargets(StrategyBlock* sb) {
  auto* d = static_cast<LiftStationData*>(sb->DataPtr);
  if (!d) return;
  LiftStation& s = d->Station;
  s.FirstRelease = StrategyBlock_FindByName(s.FirstReleaseName);
  s.Door = StrategyBlock_FindByName(s.DoorName);
  s.SecondRelease = StrategyBlockName_IsZero(s.SecondReleaseName) ? nullptr : StrategyBlock_FindByName(s.SecondReleaseName);
  // The owner registered itself in Lift_Init; the others reach the control block through the
  // owner's data, and stay without one when the owner is not found or is not type 17.
  if (!d->OwnsControl) {
    d->Owner = StrategyBlock_FindByName(d->OwnerName);
    auto* owner = d->Owner && d->Owner->BehaviourType == 17 ? static_cast<LiftStationData*>(d->Owner->DataPtr) : nullptr;
    d->Control = owner ? owner->Control : nullptr;
    RegisterStation(d->Control, &s);
  }
  if (!d->Control || !d->CurrentAtStart) return;
  // The starting station sets where the car stands and has its releases switched on, as if the
  // lift had just arrived.
  d->Control->Current = s.Index;
  if (s.Environment == Kez.Environment && s.FirstRelease) SendToReleases(&s, 1);
}

void Lift_Destroy(StrategyBlock* sb) {
  // The control block lives in the level pool, where the other stations
  // may still reach it; only its travel sound ends with its owner.
  auto* d = static_cast<LiftStationData*>(sb->DataPtr);
  if (d && d->OwnsControl && d->Control && d->Control->TravelSound != -1) GameSound_Halt(d->Control->TravelSound);
  if (d) d->Control = nullptr;
}

}  // namespace

const BehaviourFunctions LiftBehaviour = {
    .Init = Lift_Init,
    .Frame = Lift_Update,
    .Request = Lift_Request,
    .Destroy = Lift_Destroy,
    .ResolveTargets = Lift_ResolveTargets,
    .IsSwitchedOn = Lift_IsCalled,
};
