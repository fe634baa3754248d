#pragma once
// The queen (behaviour type 5).
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "npc/bh_ais.h"
#include "win95/fixed.h"

struct DamageProfile;
struct StrategyBlock;

// The queen's manoeuvres (QueenStatus::Manoeuvre).
enum : int32_t {
  QueenManoeuvre_Engage = 2,
  QueenManoeuvre_FetchObject = 3,
  QueenManoeuvre_CarryObject = 4,
  QueenManoeuvre_Reconsider = 5,
  QueenManoeuvre_ClimbOut = 6,
  QueenManoeuvre_Dead = 7,
};

// The queen's movement states (QueenStatus::Movement); 1..4, 8 and 9 are never entered.
enum QueenMovement : int32_t {
  QueenMove_Standby = 0,
  QueenMove_StepForward = 1,
  QueenMove_StepBack = 2,
  QueenMove_TurnLeft = 3,
  QueenMove_TurnRight = 4,
  QueenMove_ComeToPoint = 5,
  QueenMove_Taunt = 6,
  QueenMove_Hiss = 7,
  QueenMove_LeftSwipe = 8,
  QueenMove_RightSwipe = 9,
  QueenMove_Charging = 10,
  QueenMove_Closing = 11,
  QueenMove_Jumping = 12,
  QueenMove_ButtCharging = 13,
  QueenMove_ButtAttack = 14,
  QueenMove_Stunned = 15,
  QueenMove_Climbing = 16,
};

enum : uint32_t { QueenFlag_HitReaction = 0x1 };

// The queen's behaviour data, owned by its strategy block.
struct QueenStatus {
  int32_t Manoeuvre;
  int32_t Movement;
  int32_t NextMovement;  // 0 none
  int32_t PlantedFoot;   // 0 left, 1 right
  HModelSection* PlantedFootSection;
  Vector PlantedFootPosition;
  HModelDelta* AttackDelta;
  HModelDelta* HitDelta;
  Vector TargetPoint;
  int32_t MovementPhase;
  NpcNavigation Navigation;
  NpcRoute Route;
  HModelController Model;
  StrategyBlockName DeathTargetName;
  StrategyBlock* DeathTarget;
  int32_t DeathRequest;
  int32_t Detour;
  Fixed DetourTimer;
  int32_t ObjectIndex;  // in the queen's object list, -1 none
  Fixed ManoeuvreTimer;
  int32_t ObjectBias;
  int32_t PlayerBias;
  Fixed StrikeCooldown;
  Fixed FlameExposure;  // 0..2.0
  Vector LastVelocity;
  HModelSection* HandSection;  // "rrrr fing"
  StrategyBlock* Target;
  int32_t AirlockExit;
  int32_t Activated;
  int32_t TargetGeometryValid;
  int32_t TargetDistance;
  int32_t TargetApproach;
  Vector TargetDirectionLocal;
  Vector TargetDirection;
  uint32_t Flags;  // QueenFlag_...
  Fixed WeaveTimer;
  int32_t WeaveSide;
  Vector ClimbStart;
  int32_t SwipeResolved;
  int32_t BreathSound;  // -1 none
  int32_t BreathIsHurtCry;
};

// The level's set-up record of the queen (KEZGENER kind 6).
struct QueenTemplate {
  Vector Position;
  int32_t ShapeIndex;
  StrategyBlockName Name;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
};

// Byte offsets of the queen's save block (behaviour type 5, block type 2).
namespace QueenSave {
enum : int {
  Name = 12,
  Manoeuvre = 20,
  Movement = 24,
  NextMovement = 28,
  PlantedFoot = 32,
  PlantedFootPosition = 36,
  TargetPoint = 48,
  MovementPhase = 60,
  Route = 64,
  Detour = 80,
  DetourTimer = 84,
  ObjectIndex = 88,
  ManoeuvreTimer = 92,
  ObjectBias = 96,
  PlayerBias = 100,
  StrikeCooldown = 104,
  FlameExposure = 108,
  LastVelocity = 112,
  AirlockExit = 124,
  Activated = 128,
  TargetGeometryValid = 132,
  TargetDistance = 136,
  TargetApproach = 140,
  TargetDirectionLocal = 144,
  TargetDirection = 156,
  HitFlag = 168,
  WeaveTimer = 172,
  WeaveSide = 176,
  BreathIsHurtCry = 180,
  ClimbStart = 184,
  SwipeResolved = 196,
  AirlockGlobals = 200,  // player below, player in locker, wind timer, first and second door open
  FirstDoorClosed = 220,
  SecondDoorClosed = 232,
  TargetName = 244,
  NotWritten = 252,  // 20 bytes
  Integrity = 272,
  Toughness = 276,
  NotWritten2 = 292,  // 4 bytes
  Dynamics = 296,
  Size = 632,
};
}  // namespace QueenSave
static_assert(QueenSave::Dynamics + DynBlockImageBytes == QueenSave::Size);
static_assert(QueenSave::Dynamics + offsetof(DynBlock, Reports) == 464);

void Queen_Init(QueenTemplate* levelTemplate, StrategyBlock* sb);
void Queen_Update(StrategyBlock* sb);
void Queen_MakeNear(StrategyBlock* sb);
void Queen_MakeFar(StrategyBlock* sb);
void Queen_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, HModelSection* section,
                    const Vector* direction);
void Queen_Save(StrategyBlock* sb);
void Queen_Load(const uint8_t* block);
