#pragma once
// The sentry gun (behaviour type 19): a gun on a fixed base whose "gun"
// section pans and tilts through two additive delta sequences. While active
// it sweeps, picks a visible target, turns onto it and fires bursts of
// hit-scan rounds until its ammunition is spent; requests switch it on and
// off; with its health gone it sags, fades and tells a target object. Single
// player only.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/damage.h"
#include "kez/hmodel.h"
#include "win95/fixed.h"

struct BehaviourFunctions;
struct DisplayBlock;
struct StrategyBlock;

// The level's set-up record of a sentry gun (KEZGENER kind 9).
struct SentryGunTemplate {
  Vector Position;
  Euler Orientation;
  int32_t Rounds;  // INT32_MAX: unlimited
  int32_t Zero;
  int32_t Dormant;
  StrategyBlockName Name;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
};

enum : int32_t { SentryGun_Dead = 0, SentryGun_Active = 1, SentryGun_Off = 2 };

// SentryGunStatus::Flags.
enum : uint32_t {
  SentryFlag_SweepPositive = 0x2,
  SentryFlag_Idle = 0x8,  // far: no firing
  SentryFlag_OnTarget = 0x10,
  SentryFlag_WasOnTarget = 0x20,
};

struct SentryGunStatus {
  int32_t State;
  Fixed DeathTimer;
  HModelController Model;
  HModelDelta* PanDelta;
  HModelDelta* TiltDelta;
  StrategyBlock* Target;
  StrategyBlockName TargetName;
  Vector TargetPoint;
  int32_t Pan;   // 1/65536 turn, 0 straight ahead
  int32_t Tilt;
  DisplayBlock* MuzzleFlash;
  int32_t BurnCheck;
  Fixed BurnTimer;
  int32_t Ammunition;
  int32_t Shots;  // rounds of the current burst
  Fixed BurstAccumulator;
  int32_t FiringSound;   // -1 silent
  int32_t TurningSound;  // -1 silent
  Fixed FireTimer;
  int32_t Moved;
  Fixed AcquireDelay;
  uint32_t Flags;
  StrategyBlockName DeathTargetName;
  StrategyBlock* DeathTarget;
  int32_t DeathRequest;
};

constexpr int SentryGunSaveBytes = 448;
constexpr int SentryGunToughnessId = 25;
constexpr int SentryGunAmmunition = 22;
enum : int { SentryIdleSequence = 13, SentryFireSequence = 2, SentryPanDelta = 3, SentryTiltDelta = 4 };
constexpr int SentrySequenceType = 21;

// Set-up from a SentryGunTemplate: destroys the object at once in a network
// game or when a part of it cannot be had.
void* SentryGun_Init(StrategyBlock* sb, void* levelTemplate);
// The set-up once the model's template is known (the level's "sentry" file
// or a test's); null after destroying the object.
void* SentryGun_Setup(StrategyBlock* sb, const SentryGunTemplate* t, HModelSectionTemplate* model);
void SentryGun_Update(StrategyBlock* sb);
void SentryGun_Fire(StrategyBlock* sb);
void SentryGun_AimAtTarget(StrategyBlock* sb);
// Turns pan and tilt towards the heading and elevation (Angles) by
// FrameTime >> shift; true when both are there.
bool SentryGun_Track(StrategyBlock* sb, int shift, int32_t heading, int32_t elevation);
void SentryGun_OnDamage(StrategyBlock* sb);
int SentryGun_IsValidTarget(const StrategyBlock* object);
// The sight cone, on a point in the gun's frame.
int SentryGun_InViewCone(const Vector* viewSpace);
void SentryGun_MakeNear(StrategyBlock* sb);
void SentryGun_MakeFar(StrategyBlock* sb);
void SentryGun_FindGunDeltas(StrategyBlock* sb);
// Pan and tilt into the delta timers.
int32_t SentryGun_PanTimer(int32_t pan);
int32_t SentryGun_TiltTimer(int32_t tilt);
void SentryGun_Save(StrategyBlock* sb);
// A block of another size, or holding a state outside 0..2, a pan beyond
// +-0x4000 or a tilt beyond +-0x2000, changes nothing.
void SentryGun_Load(const uint8_t* block);

extern const BehaviourFunctions SentryGunBehaviour;
