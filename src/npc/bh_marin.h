#pragma once
// Human NPCs: marines, civilians and androids (behaviour types 9 and 10).
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "npc/bh_ais.h"
#include "kez/hmodel.h"
#include "win95/fixed.h"

struct DisplayBlock;
struct MarineWeapon;
struct StrategyBlock;

// The behaviour data of a human NPC, owned by its strategy block.
struct MarineStatus {
  int32_t CreationMark;  // 30 at creation
  int32_t BurstRounds;
  int32_t SpareValue;  // 5 at creation
  int32_t State;       // 0..17
  int32_t PreviousState;
  StrategyBlock* Target;
  int32_t Mission;  // 0..6
  StrategyBlockName TargetName;
  StrategyBlockName DeathTargetName;
  StrategyBlock* DeathTarget;
  int32_t DeathRequest;
  StrategyBlock* Generator;
  AIModule* CurrentAIModule;
  AIModule* FarDestination;
  AIModule* HomeAIModule;
  AIModule* RetreatGoal;
  Vector StartPosition;
  Vector GuardFacingPoint;
  int32_t Speed;
  int32_t Acceleration;
  Fixed SpeedFactor;
  Fixed AccelerationFactor;
  Fixed SpareTimer;  // -1, never advanced
  Vector SuspectPoint;
  Fixed Suspicion;  // 1: aware of the target
  Fixed SavedSuspicion;
  int32_t SuspicionFromSquad;
  int32_t Sighting;  // 0 not tracking, 1 seen, 2 just lost
  int32_t FacingStep;
  int32_t FallSpeed;  // -1 when made near
  int32_t PathId;     // -1 none
  int32_t PathStep;
  Fixed StateTimer;
  int32_t PhaseFlag;
  HModelController Model;
  Vector FirePoint;
  DisplayBlock* MuzzleFlash;
  int32_t WeaponSound;  // -1 none
  int32_t Voice;        // -1 none
  uint32_t SideStepFlags;
  NpcNavigation Navigation;
  NpcRoute Route;
  int32_t Crouched;
  const MarineWeapon* Weapon;
  HModelSection* MuzzleSection;
  HModelSection* GunSection;
  int32_t LastRoundHit;  // also two headings while running on fire
  HModelSection* StruckSection;
  Fixed DeathBlow;  // non-zero: health is held at 0
  uint32_t WoundFlags;
  int32_t DecisionTick;
  Fixed DecisionTimer;
  int32_t Spin;  // minigun barrel spin, or a flamer's emission counter
  int32_t LastSpin;
  int32_t Clip;  // rounds; Fixed seconds of fuel for flamer rows
  int32_t RoundsAtTarget;
  int32_t AlternateSetFlag;
  int32_t Android;  // weapon flags bit 4
  int32_t Skill;    // 20000
  Fixed Courage;    // 0..2.0
  int32_t VoiceBank;
  int32_t VoicePitch;
  int32_t FirePose;
  int32_t Face;  // 0..7
  int32_t WantedFace;
  Fixed FaceTimer;  // -1 none
  int32_t SpottedCounted;
  NpcAvoidance Avoidance;
  WaypointState Waypoints;
};

// 1 when the NPC carries an android's weapon row.
int Marine_IsAndroid(const StrategyBlock* sb);

// The level's set-up record of a human NPC (KEZGENER kind 7).
struct MarineTemplate {
  Vector Position;
  Vector GuardPoint;  // a little ahead of the position, along its facing
  int32_t Zero;
  StrategyBlockName Name;
  int32_t Mission;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
  int32_t MarineKind;  // the weapon row's kind
  int32_t PathNumber;  // -1 none
  int32_t PathStart;   // -1 none
  int32_t SettingC;
};
