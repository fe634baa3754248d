#pragma once
// Lifts: a set of stations (type 17), one per lift car module, sharing one
// LiftControl owned by the station with the smallest name. A called
// station brings the lift there: the door at the current station closes,
// the lift travels station by station (5 seconds a step within a level),
// opens the door at the destination and switches the stations' release
// objects off while away and on again 2 seconds after arriving.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "engine/module.h"
#include "win95/fixed.h"

struct BehaviourFunctions;
struct StrategyBlock;

struct LiftStation {
  StrategyBlockName FirstReleaseName;
  StrategyBlock* FirstRelease;
  StrategyBlockName DoorName;
  StrategyBlock* Door;
  StrategyBlockName SecondReleaseName;  // zero for none
  StrategyBlock* SecondRelease;
  int32_t Called;
  StrategyBlockName CarName;  // the object whose module is the car here
  Module* CarModule;
  int32_t Environment;
  int32_t Index;
  int32_t QuarterTurns;
};

enum : int32_t {
  LiftState_Idle = 0,
  LiftState_ClosingDoors = 1,
  LiftState_Travelling = 2,
  LiftState_OpeningDoors = 3,
  LiftState_Waiting = 4,
};

struct LiftControl {
  int32_t NumStations;
  LiftStation** Stations;  // by index; null for a station not in this level
  int32_t Destination;     // -1 none
  int32_t Current;         // -1 read as 0
  int32_t Departure;
  Fixed DoorTimer;
  Fixed TravelTimer;
  int32_t Direction;  // 1 towards higher indices
  int32_t State;
  int32_t CarryFlag;  // switches and plain props stay behind
  int32_t TravelSound;
};

struct LiftStationData {
  int32_t BehaviourType;  // 17
  StrategyBlockName OwnerName;
  StrategyBlock* Owner;
  LiftControl* Control;
  LiftStation Station;
  int32_t CurrentAtStart;
  int32_t OwnsControl;
};

// The copies kept across an environment switch.
struct LiftHandOver {
  LiftControl Control;
  Module DepartureModule;
  // What the arrival needs of the destination station, taken with the
  // hand-over: the old level's station records go with its pool.
  int32_t Ready;  // set by the hand-over, cleared by the arrival
  int32_t Environment;
  StrategyBlockName CarName;
  int32_t QuarterTurns;  // destination's less departure's
};
extern LiftHandOver LiftHandOverData;

void* Lift_Init(StrategyBlock* sb, void* levelTemplate);
void Lift_Update(StrategyBlock* sb);
void Lift_MoveObjectsBetweenModules(const Module* to, const Module* from, int carryFlag);
// The lift hand-over after the environment changed under a travelling lift.
void Lift_ArriveAfterEnvironmentChange();

extern const BehaviourFunctions LiftBehaviour;
