#pragma once
// The Mekrax, the cyborg guard (behaviour type 8): its behaviour data.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "npc/bh_ais.h"
#include "win95/fixed.h"

struct AIModule;
struct DamageProfile;
struct StrategyBlock;

// The states of MekraxStatus::State (there is no state 8).
enum MekraxState : int32_t {
  MekraxState_ActiveWait = 0,
  MekraxState_TurnToFace = 1,
  MekraxState_Follow = 2,
  MekraxState_Return = 3,
  MekraxState_Inactive = 4,
  MekraxState_PowerUp = 5,
  MekraxState_PowerDown = 6,
  MekraxState_Avoidance = 7,
  MekraxState_Dying = 9,
  MekraxState_ShootTheRoof = 10,
};

// One laser of the arms or the sights.
struct MekraxLaser {
  Vector Source;
  Vector End;
  uint8_t OnPlayer;  // the laser ends on the player
  uint8_t Active;    // a gun laser firing, a sight laser shown
};

// MekraxStatus flags.
enum : uint32_t {
  MekraxFlag_HeadPanSweep = 0x1,
  MekraxFlag_HeadTiltSweep = 0x2,
  MekraxFlag_LeftPanSweep = 0x4,
  MekraxFlag_LeftTiltSweep = 0x8,
  MekraxFlag_RightPanSweep = 0x10,
  MekraxFlag_RightTiltSweep = 0x20,
  MekraxFlag_HeadOnTarget = 0x80,
  MekraxFlag_LeftOnTarget = 0x100,
  MekraxFlag_RightOnTarget = 0x200,
  MekraxFlag_TargetInView = 0x400,
  MekraxFlag_Far = 0x800,
  MekraxFlag_HitThisFrame = 0x1000,
  MekraxFlag_LeftGunFiring = 0x2000,
  MekraxFlag_RightGunFiring = 0x4000,
  MekraxFlag_HeadSightOn = 0x8000,
  MekraxFlag_LeftSightOn = 0x10000,
  MekraxFlag_RightSightOn = 0x20000,
  MekraxFlag_HeadSightOnTarget = 0x40000,
  MekraxFlag_LeftSightOnTarget = 0x80000,
  MekraxFlag_RightSightOnTarget = 0x100000,
  MekraxFlag_HeadServoMoving = 0x200000,
  MekraxFlag_LeftServoMoving = 0x400000,
  MekraxFlag_RightServoMoving = 0x800000,
  MekraxFlag_TorsoServoMoving = 0x1000000,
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
  int32_t ShapeIndex;
  StrategyBlockName Name;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
  Euler Orientation;
  int32_t IdleTime;  // whole seconds: setting byte A x 5, or 20
  int32_t Range;     // AI modules: setting byte B, or 7
};

// Byte offsets of the Mekrax's save block (block type 2).
namespace MekraxSave {
enum : int {
  Name = 12,
  Reserved = 20,
  State = 24,
  PreviousState = 28,
  StateTimer = 32,
  Route = 36,
  BlockedFlags = 52,
  HomePosition = 56,
  HomeFacing = 68,
  Range = 80,
  IdleTime = 84,
  WoundFactor = 88,
  StruckSections = 92,
  TargetPoint = 96,
  AimAngles = 108,
  PreviousAimAngles = 136,
  GunLasers = 164,    // two of 28: source, end, on-player byte, firing byte, 2 zero bytes
  SightLasers = 220,  // three of 28
  Flags = 304,
  ThinkTick = 308,
  ThinkTimer = 312,
  ServoSounds = 316,
  HomeModule = 332,
  TargetName = 336,
  ObjectIntegrity = 344,
  Toughness = 348,
  Reserved2 = 364,
  Dynamics = 368,
  Size = 704,
};
}  // namespace MekraxSave
static_assert(MekraxSave::Dynamics + DynBlockImageBytes == MekraxSave::Size);
static_assert(MekraxSave::Dynamics + offsetof(DynBlock, Reports) == 536);
static_assert(MekraxSave::Flags - MekraxSave::GunLasers == (MekraxGunLasers + MekraxSightLasers) * 28);

// Toughness row, dynamics template and mass of a Mekrax; the model file.
constexpr int MekraxToughnessRow = 4;
constexpr int32_t MekraxMass = 1000;
constexpr int32_t MekraxBotMass = 500;
constexpr const char* MekraxModelFile = "hnpc_mekrax";
constexpr const char* MekraxHierarchy = "mekrbasic";

// Its sequences, all of type 21.
constexpr int MekraxSequenceType = 21;
enum : int {
  MekraxSeq_PowerUp = 8,
  MekraxSeq_PowerDown = 9,
  MekraxSeq_Inactive = 12,
  MekraxSeq_Stand = 13,
  MekraxSeq_TurnLeft = 16,
  MekraxSeq_TurnRight = 17,
  MekraxSeq_Walk = 18,
};

// The seven aiming angles and their delta sequences, in record order.
enum : int {
  MekraxAim_HeadPan = 0,
  MekraxAim_HeadTilt = 1,
  MekraxAim_LeftArmPan = 2,
  MekraxAim_LeftArmTilt = 3,
  MekraxAim_RightArmPan = 4,
  MekraxAim_RightArmTilt = 5,
  MekraxAim_TorsoTwist = 6,
};
extern const char* const MekraxAimDeltaNames[MekraxAimDeltas];
extern const int MekraxAimDeltaSubtypes[MekraxAimDeltas];

// Limits of the aiming angles (sixteenths of an Angle unit).
constexpr int32_t MekraxHeadPanLimit = 0x4000;
constexpr int32_t MekraxHeadTiltLimit = 8192;
constexpr int32_t MekraxLeftPanMin = -10016, MekraxLeftPanMax = 14560;
constexpr int32_t MekraxRightPanMin = -14560, MekraxRightPanMax = 10016;
constexpr int32_t MekraxArmTiltLimit = 0x4000;
constexpr int32_t MekraxTorsoLimit = 19120;

// Its sounds.
enum : int {
  MekraxSound_ServoStart = 43,
  MekraxSound_ServoLoop = 44,
  MekraxSound_ServoStop = 45,
  MekraxSound_PowerUp = 54,
  MekraxSound_PowerDown = 55,
  MekraxSound_Hum = 63,
  MekraxSound_Footstep = 65,
  MekraxSound_Walk = 66,
  MekraxSound_Death = 180,
};
// Ammunition of the gun lasers and of smashing what blocks it.
constexpr int MekraxLaserAmmo = 23;
constexpr int MekraxSmashAmmo = 25;

// The record of a Mekrax object; null for another type.
MekraxStatus* Mekrax_Status(StrategyBlock* sb);

// ---- record and life cycle (bh_mekr.cpp)
void Mekrax_Init(MekraxLevelTemplate* levelTemplate, StrategyBlock* sb);
// Looks a hierarchy up by file and name (GetHierarchyByName; tests hand in their own models).
extern HModelSectionTemplate* (*Mekrax_FindHierarchy)(const char* fileName, const char* hierarchyName);
// A console bot at the point; answers it, or null after a failure message.
StrategyBlock* Mekrax_CreateBot(const Vector* position);
void Mekrax_MakeNear(StrategyBlock* sb);
void Mekrax_MakeFar(StrategyBlock* sb);
void Mekrax_FarMoveToModule(StrategyBlock* sb, AIModule* target);
void Mekrax_Die(StrategyBlock* sb, uint32_t struckFlags, const DamageProfile* profile, Fixed multiplier,
                const Vector* direction);
// The wound level of a death and the wound factor it sets (before the
// chest's part), from the profile's total and the multiplier.
int Mekrax_WoundLevel(int total, Fixed multiplier, Fixed* woundFactor);
void Mekrax_Save(StrategyBlock* sb);
void Mekrax_Load(const uint8_t* block);
// Sounds halted, model released (the hub frees the record).
void Mekrax_Destroy(StrategyBlock* sb);
void Mekrax_ResolveTargets(StrategyBlock* sb);
// The LED section's texture animation shows frame 0 (dark) or 1 (lit).
void Mekrax_SetLed(MekraxStatus* k, int frame);
// The console's MEKRAX.
void Console_CreateMekraxBot();

// ---- state machine (bh_mekr_states.cpp)
void Mekrax_Update(StrategyBlock* sb);
void Mekrax_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t struckFlags,
                     const Vector* direction);
// Requests: on powers an inactive Mekrax up, off powers it down.
void Mekrax_PowerUp(StrategyBlock* sb);
void Mekrax_PowerDown(StrategyBlock* sb);
// The Mekrax's view cone: the point in the eye's frame (eye minus point).
int Mekrax_InViewCone(StrategyBlock* sb, const Vector* point);
int Mekrax_IsValidTarget(StrategyBlock* candidate);
// The powered-down wake-up cone: the Mekrax's position less the
// candidate's, in the Mekrax's frame, lies in the square cone straight ahead.
int Mekrax_InWakeCone(const Vector* offset);
void Mekrax_EnterActiveWait(StrategyBlock* sb);
void Mekrax_EnterTurnToFace(StrategyBlock* sb);
void Mekrax_EnterFollow(StrategyBlock* sb);
void Mekrax_EnterReturn(StrategyBlock* sb);
void Mekrax_EnterAvoidance(StrategyBlock* sb);
void Mekrax_MatchAnimToSpeed(StrategyBlock* sb);
// The route point becomes the entry into the neighbouring module; 0, a
// log line and no step when the adjacency has none.
int Mekrax_EntryInto(StrategyBlock* sb, AIModule* next);
void Mekrax_UpdateServoSounds(StrategyBlock* sb);

// ---- aiming and lasers (bh_mekr_aim.cpp)
// Bearing and elevation (Angle units) of the target point from the origin.
void Mekrax_AnglesToPoint(StrategyBlock* sb, int32_t* bearing, int32_t* elevation, const Vector* origin);
// The same from the named section (the object's position without it).
void Mekrax_AnglesFromSection(StrategyBlock* sb, const char* section, int32_t* bearing, int32_t* elevation);
// An angle folded into -1024..1024 the way elevations are.
int32_t Mekrax_FoldAngle(int32_t a);
void Mekrax_AimAtTarget(StrategyBlock* sb);
int Mekrax_AimHead(StrategyBlock* sb, int shift, int32_t bearing, int32_t elevation);
int Mekrax_AimLeftArm(StrategyBlock* sb, int shift, int32_t bearing, int32_t elevation);
int Mekrax_AimRightArm(StrategyBlock* sb, int shift, int32_t bearing, int32_t elevation);
void Mekrax_CentreTorso(StrategyBlock* sb, int shift);
void Mekrax_CentreLeftArm(StrategyBlock* sb, int shift);
void Mekrax_CentreRightArm(StrategyBlock* sb, int shift);
void Mekrax_SweepHeadPan(StrategyBlock* sb, int shift);
void Mekrax_SweepHeadTilt(StrategyBlock* sb, int shift);
void Mekrax_SweepArmsAtRoof(StrategyBlock* sb);
// The timer of aiming delta `which` for the folded angle a (Angle units).
int32_t Mekrax_AimDeltaTimer(int which, int32_t a);
void Mekrax_AimDeltas(StrategyBlock* sb);
void Mekrax_FindAimDeltas(StrategyBlock* sb);
void Mekrax_ResetAimDeltas(StrategyBlock* sb);
void Mekrax_UpdateSightLasers(StrategyBlock* sb);
void Mekrax_FireGunLasers(StrategyBlock* sb);
