#pragma once
// The Mekrax, the cyborg guard (behaviour type 8): its behaviour data.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "npc/bh_ais.h"
#include "kez/hmodel.h"
#include "win95/fixed.h"

struct AIModule;
struct StrategyBlock;

// One laser of the arms or the sights.
struct MekraxLaser {
  Vector Source;
  Vector End;
  uint8_t OnPlayer;  // the laser ends on the player
  uint8_t Active;    // a gun laser firing, a sight laser shown
};

// MekraxStatus flags.
enum : uint32_t {
  MekraxFlag_Far = 0x800,
  MekraxFlag_HitThisFrame = 0x1000,
  MekraxFlag_LeftGunFiring = 0x2000,
  MekraxFlag_RightGunFiring = 0x4000,
  MekraxFlag_HeadSightOn = 0x8000,
  MekraxFlag_LeftSightOn = 0x10000,
  MekraxFlag_RightSightOn = 0x20000,
};

constexpr int MekraxAimDeltas = 7;
constexpr int MekraxGunLasers = 2;    // left arm, right arm
constexpr int MekraxSightLasers = 3;  // head, left, right

// The behaviour data of a Mekrax, owned by its strategy block.
struct MekraxStatus {
  int32_t Reserved;
  int32_t State;  // 0..10
  int32_t PreviousState;
  Fixed StateTimer;
  NpcNavigation Navigation;
  NpcRoute Route;
  uint32_t BlockedFlags;
  AIModule* HomeModule;
  Vector HomePosition;
  Vector HomeFacing;
  int32_t Range;  // AI modules from home it follows a target
  Fixed IdleTime;
  Fixed WoundFactor;
  uint32_t StruckSections;
  HModelController Model;
  // HeadPan, HeadTilt, LeftArmPan, LeftArmTilt, RightArmPan, RightArmTilt, TorsoTwist.
  HModelDelta* AimDeltas[MekraxAimDeltas];
  StrategyBlock* Target;
  StrategyBlockName TargetName;
  Vector TargetPoint;
  int32_t AimAngles[MekraxAimDeltas];  // sixteenths of an Angle unit
  int32_t PreviousAimAngles[MekraxAimDeltas];
  MekraxLaser GunLasers[MekraxGunLasers];
  MekraxLaser SightLasers[MekraxSightLasers];
  uint32_t Flags;
  int32_t MovementSound;  // -1 none
  int32_t PowerSound;     // -1 none
  int32_t ThinkTick;
  Fixed ThinkTimer;
  int32_t ServoSounds[4];  // head, left arm, right arm, torso; -1 none
  StrategyBlockName DeathTargetName;
  StrategyBlock* DeathTarget;
  int32_t DeathRequest;
  WaypointState Waypoints;
};

// The level's set-up record of a Mekrax (KEZGENER kind 4).
struct MekraxLevelTemplate {
  Vector Position;
  int32_t Zero1;
  StrategyBlockName Name;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
  int32_t Zero2;
  int32_t Facing;
  int32_t Zero3;
  int32_t SettingA;  // setting byte A x 5, or 20
  int32_t SettingB;  // setting byte B, or 7
};
