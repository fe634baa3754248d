#pragma once
// The Ozrak creature NPC (behaviour type 4) and its two cousins.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "npc/bh_ais.h"
#include "kez/hmodel.h"
#include "net/netmsg.h"  // DPID
#include "win95/fixed.h"

struct Module;
struct OzrakAttack;
struct StrategyBlock;

// The creature's behaviour data, owned by its strategy block.
struct OzrakStatus {
  int32_t Kind;  // 0 Ozrak, 1 Vorrozrak, 2 warden
  uint8_t CreationMark;
  Fixed GibFactor;
  int32_t MaxSpeed;
  uint32_t WoundFlags;
  Fixed RequestedLength;
  int32_t State;
  const OzrakAttack* AttackRow;
  int32_t CanPounce;
  int32_t CanJump;
  int32_t PouncePreference;
  int32_t MayClimb;
  int32_t CrawlPreference;
  Module* LastModule;
  AIModule* HuntModule;
  int32_t ThinkFlag;
  Fixed ThinkTimer;
  StrategyBlock* Target;
  StrategyBlockName TargetName;
  int32_t SpareValue;
  Fixed WeaveAmplitude;
  int32_t WeaveDistance;
  Fixed WeaveTimer;
  Fixed FarStepTimer;
  Fixed StateTimer;
  int32_t Crouched;
  NpcNavigation Navigation;
  NpcRoute Route;
  NpcAvoidance Avoidance;
  WaypointState Waypoints;
  HModelController Model;
  StrategyBlockName DeathTargetName;
  StrategyBlock* DeathTarget;
  StrategyBlock* Generator;
  DPID BurnOriginator;  // the player credited with burning damage
  int32_t BurnSound;    // -1 none
  int32_t Voice;        // -1 none
};

// The level's set-up record of an Ozrak (KEZGENER kinds 1, 5, 8).
struct OzrakTemplate {
  Vector Position;
  int32_t Zero1;
  StrategyBlockName Name;
  StrategyBlockName DeathTargetName;
  int32_t Kind;     // 0 Ozrak, 1 vorrozrak, 2 warden
  int32_t Dormant;  // starts inactive
  int32_t Zero2;
  int32_t Facing;   // Angle about the vertical
  int32_t Zero3;
};
// The Ozrak's cry as a section of it flies off.
void Ozrak_PlayDismemberVoice(HModelSection* section);
