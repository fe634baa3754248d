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

// The level objects the queen works with, and the airlock level's own state
// (the globals are saved in the queen's block).
constexpr int QueenMaxObjects = 10;
struct QueenLevelState {
  StrategyBlock* Objects[QueenMaxObjects];  // its throwable objects
  int32_t ObjectCount;                      // -1 until the first update finds them
  StrategyBlock* FirstDoor;                 // "a1door"
  StrategyBlock* SecondDoor;                // "a3door"
  Vector FirstDoorClosed, SecondDoorClosed;
  StrategyBlock* LockerDoor;  // "locker door"
  int32_t PlayerBelow;
  int32_t PlayerInLocker;
  Fixed WindTimer;
  int32_t FirstDoorOpen;
  int32_t SecondDoorOpen;
};
extern QueenLevelState QueenLevel;

// The names and places the queen's rules know.
inline constexpr const char* QueenAirlockLevel = "hangar";
inline constexpr const char* QueenBattleLevel = "battle";
inline constexpr const char* QueenAmmoName = "QueenAmmo";
inline constexpr const char* QueenFirstDoorName = "a1door";
inline constexpr const char* QueenSecondDoorName = "a3door";
inline constexpr const char* QueenLockerDoorName = "locker door";
struct QueenBox {
  int32_t MinX, MaxX, MinZ, MaxZ;
};
constexpr QueenBox QueenLockerBox = {17105, 19679, -32699, -29662};
constexpr QueenBox QueenAirlockBox = {33883, 45541, -13935, -6267};
constexpr int32_t QueenAirlockBoxTop = 4950;  // the queen counts as in the airlock only below this y
constexpr int32_t QueenFallOutLine = 20001;    // objects at or below this y have fallen out

// Damage profiles of the queen's butt and of the airlock's wind.
extern const DamageProfile QueenButtDamageProfile;
extern const DamageProfile AirlockWindDamageProfile;

void Queen_Init(QueenTemplate* levelTemplate, StrategyBlock* sb);
// The set-up with the model to use (a null model destroys the object).
void Queen_Setup(QueenTemplate* levelTemplate, StrategyBlock* sb, HModelSectionTemplate* model);
void Queen_Update(StrategyBlock* sb);
void Queen_MakeNear(StrategyBlock* sb);
void Queen_MakeFar(StrategyBlock* sb);
void Queen_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, HModelSection* section,
                    const Vector* direction);
void Queen_Save(StrategyBlock* sb);
void Queen_Load(const uint8_t* block);

// The level-object list and pointers, rebuilt from the active objects.
void Queen_FindLevelObjects();
// Every template section of the tree gets the never-severed flag.
void Queen_FlagSectionTree(HModelSectionTemplate* root);

// The controller.
void Queen_UpdateTargetGeometry(StrategyBlock* sb);
void Queen_ReleaseObject(StrategyBlock* sb);
void Queen_PickUpObject(StrategyBlock* sb);
void Queen_Swipe(StrategyBlock* sb, int kind);
// The throw at a player d away (carried object to player, y not yet less
// 1000) moving at v: 1 and the object's impulse when it can be thrown.
int Queen_ThrowImpulse(const Vector& d, const Vector& v, Vector* impulse);

// The airlock level.
int Queen_OnAirlockLevel();
void Queen_HangarAirlockWind();
void Queen_AirlockCheck(StrategyBlock* sb);
int Queen_InAirlockBox(const Vector* position);
int Queen_InBox(const QueenBox& box, const Vector* position);
// The locker door exists and is shut.
int Queen_LockerClosed();
// The level is over once the queen is dead (dead manoeuvre, airlock level).
void Queen_CheckLevelComplete();

// The movement states: one step per frame, and planting a foot.
void Queen_MovementStep(StrategyBlock* sb, int jumpRequested);
void Queen_PlantFoot(StrategyBlock* sb, int foot);
void Queen_StepOnPlantedFoot(StrategyBlock* sb);
// The climb's offset from its start at sequence timer t.
Vector Queen_ClimbOffset(int32_t t);
// The trace name of a movement state.
const char* Queen_MovementName(int32_t movement);
