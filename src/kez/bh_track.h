#pragma once
// Track controllers and track objects.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

struct BehaviourFunctions;
struct StrategyBlock;
struct TxAnimBlock;
struct loaded_sound;
struct TrackPoint;

// Bits of TrackController::Flags.
enum : uint32_t {
  TrackFlag_Playing = 0x1,
  TrackFlag_Reverse = 0x2,
  TrackFlag_FixedOrientation = 0x4,
  TrackFlag_Loop = 0x8,
  TrackFlag_Bounce = 0x10,
  TrackFlag_TimedBySpeed = 0x20,
  TrackFlag_Smooth = 0x40,
  TrackFlag_StartSoundHolds = 0x80,
  TrackFlag_PlayingAtSetup = 0x100,
  TrackFlag_ReverseAtSetup = 0x200,
};

// Bits of TrackSound::Flags.
enum : int32_t { TrackSoundFlag_Looping = 0x1, TrackSoundFlag_Sounding = 0x2 };

struct TrackSound {
  int32_t MinDistance, MaxDistance;  // world units
  int32_t Volume;                    // 0..127
  int32_t Pitch;
  loaded_sound* Sound;  // its Slot is the game sound index
  int32_t Handle;       // -1 none
  Fixed Remaining;      // the sound's length when started
  int32_t Flags;
};

struct TrackController {
  StrategyBlock* Owner;  // its DynBlock receives position and orientation
  int32_t NumPoints;
  TrackPoint* Points;
  Fixed Timer;  // time into the current segment
  Fixed Speed;  // rate factor with TrackFlag_TimedBySpeed
  int32_t CurrentPoint;
  TrackSound* LoopSound;
  TrackSound* StartSound;
  TrackSound* EndSound;
  Fixed ResetTimer;
  uint32_t Flags;
};

void Track_Start(TrackController* track);
void Track_Stop(TrackController* track);
void Track_Reset(TrackController* track);
void Track_FrameUpdate(TrackController* track);
void TrackSound_Start(TrackSound* sound, const Vector* position);
void TrackSound_Stop(TrackSound* sound);
void TrackSound_Update(TrackSound* sound, const Vector* position);
// Sub-block 3 and the blocks 19 of its sounds, appended to the save buffer.
constexpr int TrackSaveBlockBytes = 36;
void Track_SaveBlock(const TrackController* track);
void Track_LoadBlock(const uint8_t* block, TrackController* track);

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
