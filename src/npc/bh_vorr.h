#pragma once
// The Vorrak NPC (behaviour type 7): its record and its weapon rows.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "npc/bh_ais.h"
#include "kez/hmodel.h"
#include "win95/fixed.h"

struct AttackSequence;
struct StrategyBlock;

// An engage or attack step: a transition code (0 stay, 1 engage, 2 attack,
// 3 give up, 4 avoid, 5 hunt, 6 withdraw, 8 swap, 11 taunt).
typedef int32_t (*VorrakWeaponStep)(StrategyBlock* sb);

// One row of the Vorrak weapon table; the table ends with the row of id 7.
struct VorrakWeapon {
  int32_t Id;
  VorrakWeaponStep Attack;
  VorrakWeaponStep Engage;
  const char* ModelFile;
  const char* Hierarchy;
  const char* GunSection;        // null: none
  const char* ElevationSection;  // null: none
  const char* HitTableName;      // hit locations on the Vorrak and its corpse
  int32_t MinimumRange;
  int32_t MaximumRange;  // -1 unlimited
  Fixed AttackInterval;
  int32_t Volley;
  Fixed SwapTime;
  uint32_t Flags;  // bit 0 aims by elevation
};

// The ion cannons' three-dot sight.
struct VorrakLaserSight {
  Vector Dots[3];
  Vector Normals[3];
  Vector Source;
  uint8_t DotsOnPlayer;
};

// Bits of VorrakStatus::Flags.
enum : uint32_t { VorrakFlag_LaserShown = 0x1, VorrakFlag_BlastDue = 0x2 };

// The behaviour data of a Vorrak NPC, owned by its strategy block.
struct VorrakStatus {
  int32_t Integrity;
  int32_t State;  // 0..12
  int32_t PreviousState;
  Fixed StateTimer;  // the swap phase 0..4 in state 6
  int32_t AttackPhase;
  Fixed EngageTimer;
  int32_t HasAttacked;
  int32_t MayTaunt;
  Vector AimPoint;
  int32_t ShotCount;
  int32_t SideStepFlags;
  NpcNavigation Navigation;
  NpcRoute Route;  // module index -2: a random wander point
  NpcAvoidance Avoidance;
  WaypointState Waypoints;
  int32_t CrouchFlag;
  int32_t Level;  // VorrakAttributes row, 0..4
  int32_t Speed;
  Fixed BlastFactor;  // non-zero: health is held at 0
  int32_t ThinkTick;
  Fixed ThinkTimer;
  const VorrakWeapon* Weapon;
  int32_t PrimaryWeapon;
  int32_t SecondaryWeapon;
  int32_t SwapToWeapon;  // 7 none
  const AttackSequence* AttackRow;  // the wrist-blade or staff attack row now played
  StrategyBlock* Target;
  StrategyBlockName TargetName;
  int32_t Voice;  // -1 none
  HModelController Model;
  HModelSection* GunSection;
  HModelSection* ElevationSection;
  int32_t CloakState;  // 0 decloaked, 1 cloaking, 2 cloaked, 3 decloaking
  Fixed CloakLevel;    // 0..1.0
  Fixed CloakTimer;
  VorrakLaserSight LaserSight;
  uint32_t Flags;
  int32_t PathId;    // -1 none
  int32_t PathStep;  // -1 none
  AIModule* TargetModule;
  AIModule* WithdrawFromModule;
  StrategyBlockName DeathTargetName;
  StrategyBlock* DeathTarget;
  int32_t DeathRequest;
};

// The level's set-up record of a Vorrak NPC (KEZGENER kind 2).
struct VorrakLevelTemplate {
  Vector Position;
  int32_t Zero;
  int32_t SettingC;
  StrategyBlockName Name;
  int32_t PrimaryWeapon;    // 0..3
  int32_t SecondaryWeapon;  // 0..3, never the primary
  int32_t PathNumber;       // -1 none
  int32_t PathStart;        // -1 none
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
};
// The dead Vorrak's self-destruct explosion (damage to behaviour types 1..11).
void Vorrak_SelfDestructBlast(StrategyBlock* corpse);
// A spear ray from the point along the direction (a random offset added with
// spread), skipping the shooter; what it strikes takes the spear.
void Speargun_FireShot(StrategyBlock* shooter, const Vector* start, const Vector* direction, int ammo, int count,
                       int spread);
