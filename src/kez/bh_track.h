#pragma once
// Track controllers and track objects: an object moved along a path of
// timed segments read from its level file's OBJTRAK2 chunk, with up to
// three positioned sounds, and the track object (type 54) that follows one
// and sends requests as it passes chosen points.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

struct BehaviourFunctions;
struct StrategyBlock;
struct TxAnimBlock;
struct loaded_sound;
class Object_Chunk;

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

struct TrackPoint {
  Quat StartOrientation, EndOrientation;
  Vector StartPosition;
  Vector Displacement;  // to the end position
  Vector PivotOffset;   // rotated with the orientation and added to the position
  Fixed Duration;       // seconds, above 0
  Angle OrientationAngle;
  Fixed OneOverSinAngle;  // 0 when the sine is 0
  Fixed OneOverDuration;
  // Smooth tracks.
  Quat PreviousOrientation;
  Quat ControlOrientation, NextControlOrientation;
  Vector SplinePositions[4];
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

// The set-up from an object's OBJTRAK2 chunk and its TRAKSOUN children, in
// the level pool; null without the chunk, without points, or when memory
// runs out (AllocationFailed). A duration of 0 or below becomes 1 (the
// smallest Fixed), so that advancing never loops for ever or divides by
// zero. The chunk's flags word: bit 0 loop, bit 2 bounce, and its second
// byte the options (bit 1 playing, bit 3 smooth); its value word is the
// start time.
TrackController* SetupTrackController(const Object_Chunk* object);
// TRAKSOUN words: kind (0 loop, 1 start, 2 end), minimum and maximum
// distance, volume, pitch, loop byte (odd: looping). A name that would
// leave the sound folder (absolute, a drive, a ".." part) loads nothing.
void SetupTrackSounds(const Object_Chunk* object, TrackSound** start, TrackSound** loop, TrackSound** end);

void Track_PrepareSpline(TrackController* track);
void Track_PrepareSegments(TrackController* track);
void Track_Start(TrackController* track);
void Track_Stop(TrackController* track);
void Track_Reset(TrackController* track);
void Track_FrameUpdate(TrackController* track);
void Track_Advance(TrackController* track);

void TrackSound_Start(TrackSound* sound, const Vector* position);
void TrackSound_Stop(TrackSound* sound);
void TrackSound_Update(TrackSound* sound, const Vector* position);

// Sub-block 3 and the blocks 19 of its sounds, appended to the save buffer.
constexpr int TrackSaveBlockBytes = 36;
void Track_SaveBlock(const TrackController* track);
// block: a whole sub-block 3 (its size word checked here); the sounds'
// blocks 19 are taken from the save stream after it. A block whose current
// point lies outside the track is ignored.
void Track_LoadBlock(const uint8_t* block, TrackController* track);

// Interpolation. Angles of the tables (4096 a turn), Fixed weights.
struct QuatAngleAxis {
  Angle angle;  // half the rotation: the angle whose cosine is w
  Vector axis;  // unit, Fixed; zero for the identity
};
QuatAngleAxis Quat_AngleAndAxis(const Quat& q);
void Quat_Slerp(const Quat* a, const Quat* b, Quat* out, Fixed t);
void Track_LerpOrientation(const TrackPoint* point, Fixed t, Quat* out);
void Track_SlerpOrientation(const TrackPoint* point, Fixed t, Quat* out);
void Track_SplinePosition(const TrackPoint* point, Fixed t, Vector* out);

// ---- the track object (type 54) ----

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

constexpr int TrackObjectSaveBlockBytes = 48;

// levelTemplate: a TrackObjectTemplate.
void* TrackObject_Init(StrategyBlock* sb, void* levelTemplate);
void TrackObject_Update(StrategyBlock* sb);
void TrackObject_SendPointRequests(StrategyBlock* sb, int32_t point, int backwards);
void TrackObject_OnDamage(StrategyBlock* sb);
void TrackObject_Save(StrategyBlock* sb);
void TrackObject_Load(const uint8_t* block);
// 0 playing forwards, 2 playing backwards, 1 stopped with reverse clear, 3 with it set.
int32_t TrackObject_GetState(StrategyBlock* sb);
void TrackObject_SetState(StrategyBlock* sb, int32_t state);
// off: stop; on with extra 0 start, 1 forwards, 2 backwards; other extras are ignored.
void TrackObject_Request(StrategyBlock* sb, int32_t request, StrategyBlock* sender);
// Looks up the point request targets and the death target.
void TrackObject_ResolveTargets(StrategyBlock* sb);
