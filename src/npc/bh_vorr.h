#pragma once
// The Vorrak NPC (behaviour type 7): its record and its weapon rows.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "npc/bh_ais.h"
#include "win95/fixed.h"

struct AttackSequence;
struct DisplayBlock;
struct DamageProfile;
struct StrategyBlock;

// The states of VorrakStatus::State.
enum VorrakState : int32_t {
  VorrakState_Wandering = 0,
  VorrakState_Hunting = 1,
  VorrakState_Avoidance = 2,
  VorrakState_Withdrawing = 3,
  VorrakState_Dying = 4,
  VorrakState_Recovering = 5,
  VorrakState_Swapping = 6,
  VorrakState_Engaging = 7,
  VorrakState_Attacking = 8,
  VorrakState_Pathfinding = 9,
  VorrakState_Returning = 10,
  VorrakState_Taunting = 11,
  VorrakState_SelfDestructing = 12,
};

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

// The level's set-up record of a Vorrak NPC (KEZGENER kind 2), for
// behaviour types 7 and 62.
struct VorrakLevelTemplate {
  Vector Position;
  int32_t ShapeIndex;
  int32_t Level;  // VorrakAttributes row
  StrategyBlockName Name;
  int32_t PrimaryWeapon;    // 0..3
  int32_t SecondaryWeapon;  // 0..3, never the primary
  int32_t PathNumber;       // -1 none
  int32_t PathStart;        // -1 none
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
};

// The behaviour data of a dormant Vorrak (type 62) until it is activated.
struct DormantVorrakStatus {
  int32_t BehaviourType;  // 62
  VorrakLevelTemplate* Template;
};

// Byte offsets of the Vorrak's save block (block type 2).
namespace VorrakSave {
enum : int {
  Name = 12,
  Integrity = 20,  // then state, previous state, state timer, attack phase, engage timer, has attacked, may taunt
  AimPoint = 52,
  ShotCount = 64,
  SideStepFlags = 68,
  Route = 72,
  CrouchFlag = 88,
  Level = 92,
  Speed = 96,
  BlastFactor = 100,
  ThinkTick = 104,
  ThinkTimer = 108,
  PrimaryWeapon = 112,
  SecondaryWeapon = 116,
  SwapToWeapon = 120,
  CloakState = 124,
  CloakLevel = 128,
  CloakTimer = 132,
  LaserSight = 136,  // dots, normals, source, on-player byte, 11 zero bytes
  Flags = 232,
  PathId = 236,
  PathStep = 240,
  WeaponId = 244,
  AttackRow = 248,
  TargetName = 252,
  TargetModule = 260,
  WithdrawFromModule = 264,
  ObjectIntegrity = 268,
  Toughness = 272,
  Dynamics = 288,
  Size = 624,
};
}  // namespace VorrakSave
static_assert(VorrakSave::Dynamics + DynBlockImageBytes == VorrakSave::Size);
static_assert(VorrakSave::Dynamics + offsetof(DynBlock, Reports) == 456);
static_assert(VorrakSave::Flags - VorrakSave::LaserSight == 36 + 36 + 12 + 1 + 11);

// Toughness row and the model file of every Vorrak; its "Template"
// hierarchy is the body without a weapon.
constexpr int VorrakToughnessRow = 8;
constexpr const char* VorrakModelFile = "hnpcvorrak";
// The weapon id that ends the table, and "no swap pending".
constexpr int VorrakWeapon_None = 7;
enum : int {
  VorrakWeapon_Pistol = 0,
  VorrakWeapon_Wristblade = 1,
  VorrakWeapon_IonCannon = 2,
  VorrakWeapon_Staff = 3,
  VorrakWeapon_MedicalKit = 4,
  VorrakWeapon_Speargun = 5,
  VorrakWeapon_RapidCannon = 6,
};

// One row of VorrakAttributes, by level; the unread columns stay 0.
struct VorrakAttributeRow {
  int32_t Integrity;
  int32_t Speed;
  int32_t RetreatThreshold;
  int32_t Unread[5];
  int32_t Regeneration;
  int32_t Unread2;
};
constexpr int VorrakLevels = 5;
extern const VorrakAttributeRow VorrakAttributes[VorrakLevels];

// The weapon table, ended by the row of id 7.
extern const VorrakWeapon VorrakWeapons[];
// The row with that id, or null (the search stops at id 7).
const VorrakWeapon* VorrakWeapon_Find(int id);

// The record of a Vorrak object; null for another type.
VorrakStatus* Vorrak_Status(StrategyBlock* sb);
// Looks a hierarchy up by file and name (GetHierarchyByName; tests hand in their own models).
extern HModelSectionTemplate* (*Vorrak_FindHierarchy)(const char* fileName, const char* hierarchyName);

// ---- record and life cycle (bh_vorr.cpp)
void Vorrak_Init(VorrakLevelTemplate* levelTemplate, StrategyBlock* sb);
void DormantVorrak_Init(VorrakLevelTemplate* levelTemplate, StrategyBlock* sb);
// The request handler of type 62: an on request turns it into a Vorrak.
void DormantVorrak_Activate(StrategyBlock* sb);
void Vorrak_MakeNear(StrategyBlock* sb);
void Vorrak_MakeFar(StrategyBlock* sb);
void Vorrak_Save(StrategyBlock* sb);
void Vorrak_Load(const uint8_t* block);
// Voice halted, model released (the hub frees the record).
void Vorrak_Destroy(StrategyBlock* sb);
void Vorrak_ResolveTargets(StrategyBlock* sb);
// The console's VORROBOT.
void Console_CreateVorrakBot(int argument);
// A console bot at the point: the ion cannon for argument 1, else the
// wrist-blade, the staff its second weapon; null after a failure message.
StrategyBlock* Vorrak_CreateBot(const Vector* position, int argument);
// The gun and elevation sections of the weapon row on the model.
void Vorrak_FindWeaponSections(VorrakStatus* v);
// An "Elevation" delta, level, for a row that aims by elevation; none for another.
void Vorrak_MatchElevationDelta(VorrakStatus* v);
// The (type, subtype) the Vorrak plays standing or, crouched, the crouched type.
int Vorrak_PostureType(const VorrakStatus* v, int standing, int crouched);

// ---- state machine and cloak (bh_vorr_states.cpp)
void Vorrak_Update(StrategyBlock* sb);
void Vorrak_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, HModelSection* section,
                     const Vector* direction);
// The self-destruct explosion: at the player, and the destroy profile for
// every object of behaviour types 1..11.
void Vorrak_SelfDestructBlast();
void Vorrak_EnterState(StrategyBlock* sb, int code);
void Vorrak_EnterEngaging(StrategyBlock* sb);
void Vorrak_EnterPathfinding(StrategyBlock* sb);
void Vorrak_EnterWandering(StrategyBlock* sb);
void Vorrak_EnterSwapping(StrategyBlock* sb);
StrategyBlock* Vorrak_ChooseTarget(StrategyBlock* sb);
int Vorrak_TargetVisible(StrategyBlock* sb);
void Vorrak_StartCloak(VorrakStatus* v);
void Vorrak_StartDecloak(VorrakStatus* v);
// One frame of the cloak: its state, then its level capped by the distance moved.
void Vorrak_UpdateCloak(StrategyBlock* sb, VorrakStatus* v);
void Vorrak_SetMoveAnimation(StrategyBlock* sb);
void Vorrak_FarMoveToModule(StrategyBlock* sb, AIModule* target);
void Vorrak_SwapToTemplateModel(StrategyBlock* sb);
int Vorrak_SwapWeapon(StrategyBlock* sb);
int Vorrak_NearWithdraw(StrategyBlock* sb);
int Vorrak_FarWithdraw(StrategyBlock* sb);
int Vorrak_StateDying(StrategyBlock* sb);
int Vorrak_StateRecovering(StrategyBlock* sb);
int Vorrak_StatePathfinding(StrategyBlock* sb);
int Vorrak_StateReturning(StrategyBlock* sb);
int Vorrak_StateTaunting(StrategyBlock* sb);
// The wound level of a death by the profile's effect and size, and the
// blast factor it notes (before the effect bits' and the chest's part).
int Vorrak_DeathWound(const DamageProfile* profile, Fixed multiplier, Fixed* blastFactor);
int Vorrak_StateSelfDestruct(StrategyBlock* sb);
// The route point becomes the entry into next from the Vorrak's AI module:
// 1; without one the adjacency is logged (the longer text when asked) and
// the answer is 0.
int Vorrak_EntryPoint(StrategyBlock* sb, AIModule* next, int longText);
// A step towards the point: steering, velocity, then 4 on an obstacle, else 0.
int Vorrak_StepTowards(StrategyBlock* sb, const Vector& point);
// 1 when the target lies in a module visible from the Vorrak's.
int Vorrak_TargetModuleVisible(StrategyBlock* sb);

// ---- weapons (bh_vorr_weapons.cpp)
int VorrakWeapon_AttackPistol(StrategyBlock* sb);
int VorrakWeapon_AttackWristblade(StrategyBlock* sb);
int VorrakWeapon_AttackCannon(StrategyBlock* sb);
int VorrakWeapon_AttackStaff(StrategyBlock* sb);
int VorrakWeapon_AttackSpeargun(StrategyBlock* sb);
int VorrakWeapon_AttackCannon2(StrategyBlock* sb);
int VorrakWeapon_EngageRanged(StrategyBlock* sb);
int VorrakWeapon_EngageWristblade(StrategyBlock* sb);
int VorrakWeapon_EngageCannon(StrategyBlock* sb);
int VorrakWeapon_EngageStaff(StrategyBlock* sb);
int Vorrak_UpdateLaserSight(StrategyBlock* sb);
// The majority of the blocks the dots' rays met, count of them (null: none,
// or no majority).
const DisplayBlock* Vorrak_LaserVote(const DisplayBlock* const hits[3], int count);
void Vorrak_AimElevation(StrategyBlock* sb);
// The elevation aim of state 8 from the elevation section (or the
// Vorrak's aim point) at the aim point.
void Vorrak_AimByElevation(StrategyBlock* sb);
// The "Elevation" delta timer for an aim point at (dx, dy, dz) from the
// origin, dy positive upward.
int32_t Vorrak_ElevationTimer(int32_t dx, int32_t dy, int32_t dz);
void Vorrak_MeleeHit(StrategyBlock* sb);
void Vorrak_ChooseWristbladeAttack(StrategyBlock* sb);
void Vorrak_ChooseStaffAttack(StrategyBlock* sb);
