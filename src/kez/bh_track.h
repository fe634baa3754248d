#pragma once
// Track controllers and track objects.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

struct BehaviourFunctions;
struct StrategyBlock;
struct TrackController;
struct TxAnimBlock;

// One request a track object sends as it passes a point.
struct TrackPointRequest {
  StrategyBlockName TargetName;
  StrategyBlock* Target;  // resolved from the name
  int32_t Request;
  int32_t Flags;  // bit 0 passing forwards, bit 1 backwards, bit 2 invert backwards
};

struct TrackPointRequestList {
  int32_t PointIndex;
  int32_t Count;
  TrackPointRequest* Entries;
};

// Requested states of a track object.
enum : int32_t {
  TrackRequest_None = 0,
  TrackRequest_Start = 1,
  TrackRequest_Stop = 2,
  TrackRequest_StartForwards = 3,
  TrackRequest_StartBackwards = 4,
};

// The behaviour data of a track object (type 54).
struct TrackObjectData {
  int32_t BehaviourType;  // 54
  int32_t Indestructible;
  TrackController* Track;
  int32_t RequestedState;
  TxAnimBlock* TxAnimList;
  int32_t NumPointRequestLists;
  TrackPointRequestList* PointRequestLists;
  int32_t DeathRequest;
  StrategyBlockName DeathTargetName;
  StrategyBlock* DeathTarget;
  Fixed NetworkHold;
};

extern const BehaviourFunctions TrackObjectBehaviour;

// off: stop; on with extra 0 start, 1 forwards, 2 backwards; other extras are ignored.
void TrackObject_Request(StrategyBlock* sb, int32_t request, StrategyBlock* sender);
// Looks up the point request targets and the death target.
void TrackObject_ResolveTargets(StrategyBlock* sb);
