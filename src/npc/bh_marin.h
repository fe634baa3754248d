#pragma once
// Human NPCs: marines, civilians and androids (behaviour types 9 and 10).
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "npc/bh_ais.h"
#include "win95/fixed.h"

struct DamageProfile;
struct DisplayBlock;
struct MarineWeapon;
struct StrategyBlock;

// Missions of MarineStatus::Mission.
enum : int32_t {
  MarineMission_WanderWhenNear = 0,
  MarineMission_Wander = 1,
  MarineMission_Guard = 2,
  MarineMission_LocalGuard = 3,
  MarineMission_Noncombatant = 4,
  MarineMission_Pathfinder = 5,
  MarineMission_OnFire = 6,
};

// The states of MarineStatus::State.
enum MarineState : int32_t {
  MarineState_Wait = 0,
  MarineState_Wander = 1,
  MarineState_Retreat = 2,
  MarineState_Sentry = 3,
  MarineState_Approach = 4,
  MarineState_Firing = 5,
  MarineState_Avoidance = 6,
  MarineState_Dying = 7,
  MarineState_Responding = 8,
  MarineState_Returning = 9,
  MarineState_Pathfinding = 10,
  MarineState_Taunt = 11,
  MarineState_PanicFiring = 12,
  MarineState_Reloading = 13,
  MarineState_PumpAction = 14,
  MarineState_GetWeapon = 15,
  MarineState_PanicReloading = 16,
  MarineState_AcidAvoidance = 17,
};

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

// The level's set-up record of a human NPC (KEZGENER kind 7).
struct MarineTemplate {
  Vector Position;
  Vector GuardPoint;  // the guard's facing point, a little ahead along its facing
  int32_t ShapeIndex;
  StrategyBlockName Name;
  int32_t Mission;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
  int32_t WeaponId;    // the MarineWeapon row
  int32_t PathNumber;  // -1 none
  int32_t PathStart;   // -1 none
  int32_t AlternateSet;  // 0 or less: one at random
};

// Byte offsets of the marine's save block (behaviour type 9 only, block type 2).
namespace MarineSave {
enum : int {
  Name = 12,
  CreationMark = 20,  // then burst rounds, spare value, state, previous state
  Mission = 40,
  StartPosition = 44,
  GuardFacingPoint = 56,
  Speed = 68,  // then acceleration, speed factor, acceleration factor
  SpareTimer = 84,
  SuspectPoint = 88,
  Suspicion = 100,  // then saved suspicion, squad flag, sighting, facing step, fall speed, path id, path step, state timer
  PhaseFlag = 136,
  FirePoint = 140,
  SideStepFlags = 152,
  Route = 156,
  Crouched = 172,
  LastRoundHit = 176,
  DeathBlow = 180,  // 19 words, death blow to spotted counted
  AIModules = 256,  // current, far destination, home, retreat goal as indices
  TargetName = 272,
  GeneratorName = 280,
  WeaponId = 288,
  Integrity = 292,
  Toughness = 296,
  Dynamics = 312,
  Size = 648,
};
}  // namespace MarineSave
static_assert(MarineSave::Dynamics + DynBlockImageBytes == MarineSave::Size);
static_assert(MarineSave::Dynamics + offsetof(DynBlock, Reports) == 480);
static_assert(MarineSave::AIModules - MarineSave::DeathBlow == 19 * 4);

// Results of the firing, panic-fire and state handlers, for the mission's table.
enum : int32_t {
  MarineResult_None = 0,
  MarineResult_BurstEnd = 1,
  MarineResult_NewBurst = 2,
  MarineResult_LostSight = 5,
  MarineResult_Retreat = 6,
  MarineResult_Taunt = 9,
  MarineResult_Reload = 11,
  MarineResult_Pump = 12,
  MarineResult_ChangeWeapon = 13,
  MarineResult_PanicReload = 14,
};

void Marine_Init(StrategyBlock* sb, MarineTemplate* levelTemplate);
// Behaviour type 10: the marine's set-up unchanged.
void Civilian_Init(StrategyBlock* sb, MarineTemplate* levelTemplate);
void Marine_Update(StrategyBlock* sb);
void Marine_MakeNear(StrategyBlock* sb);
void Marine_MakeFar(StrategyBlock* sb);
// A request: bit 0 of the word is `on`, the word shifted right one `value`.
void Marine_OnRequest(StrategyBlock* sb, int on, int32_t value);
// The reaction to damage already applied (types 9 and 10).
void Marine_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t damageFlags,
                     HModelSection* section, const Vector* direction);
void Marine_Save(StrategyBlock* sb);
void Marine_Load(const uint8_t* block);
// The console's MARINEBOT: choice 1..19 takes weapon row choice - 1, any
// other a random row; the bot stands 2000 ahead of the player.
void Console_CreateMarineBot(int choice);
void Marine_CreateBot(const Vector* position, int choice);
// The weapon row of a bot chosen at random by the 16-bit number r.
int32_t Marine_RandomBotRow(int32_t r);
// One marine at the generator's position with that weapon row.
void Generator_CreateMarine(StrategyBlock* generator, int32_t weaponId);
// The marine's view cone: the point is the eye minus the candidate's aim
// point, in the eye's frame.
int Marine_ViewCone(StrategyBlock* viewer, const Vector* point, StrategyBlock* candidate);
// Sets the mission (0..6, any other wanders) and enters its first state.
void Marine_SetMission(StrategyBlock* sb, int32_t mission);
// Applies the row's model file's alternate shape set (0 or less: one at random).
void Marine_PickAlternateShapes(StrategyBlock* sb, int index);
// The courage roll: 1 when a non-android on missions 0..5 draws above its courage.
int Marine_ShouldRetreat(StrategyBlock* sb);
// Gives back the model and the sounds of a record about to go.
void Marine_Destroy(StrategyBlock* sb);
void Marine_ResolveTargets(StrategyBlock* sb);

// State entries: each stores the state it enters and the one it left.
void Marine_EnterWait(StrategyBlock* sb);
void Marine_EnterSentry(StrategyBlock* sb);
void Marine_EnterApproach(StrategyBlock* sb);
void Marine_EnterPathfinding(StrategyBlock* sb);
void Marine_EnterFiring(StrategyBlock* sb);
// The face expression on the "head" section.
void Marine_SetFace(StrategyBlock* sb, int32_t face);
// The nearest threat in sight, or null.
StrategyBlock* Marine_ChooseTarget(StrategyBlock* sb);
int Marine_TargetVisible(StrategyBlock* sb);
