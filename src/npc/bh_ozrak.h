#pragma once
// The Ozrak creature NPC (behaviour type 4) and its two cousins, the
// Vorrozrak and the warden.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "net/netmsg.h"  // DPID
#include "npc/bh_ais.h"
#include "win95/fixed.h"

struct AttackSequence;
struct DamageProfile;
struct Module;
struct StrategyBlock;

// Kinds of OzrakStatus::Kind.
enum : int32_t { OzrakKind_Ozrak = 0, OzrakKind_Vorrozrak = 1, OzrakKind_Warden = 2 };

// The near and far states of OzrakStatus::State.
enum OzrakState : int32_t {
  OzrakState_Waiting = 0,
  OzrakState_Approaching = 1,
  OzrakState_Hunting = 2,
  OzrakState_Wandering = 3,
  OzrakState_Retreating = 4,
  OzrakState_Attacking = 5,
  OzrakState_Avoiding = 6,
  OzrakState_Dying = 7,
  OzrakState_Pouncing = 8,
  OzrakState_Jumping = 9,
  OzrakState_Dormant = 10,
  OzrakState_Awakening = 11,
  OzrakState_Taunting = 12,
};

// Body parts lost, in OzrakStatus::WoundFlags (the struck sections' flags).
enum : uint32_t {
  OzrakWound_LeftArm = 0x10000,
  OzrakWound_RightArm = 0x20000,
  OzrakWound_LeftLeg = 0x40000,
  OzrakWound_RightLeg = 0x80000,
  OzrakWound_LeftFoot = 0x100000,
  OzrakWound_RightFoot = 0x200000,
  OzrakWound_LeftHand = 0x400000,
  OzrakWound_RightHand = 0x800000,
  OzrakWound_Head = 0x1000000,
  OzrakWound_Tail = 0x2000000,
};

// The creature's behaviour data, owned by its strategy block.
struct OzrakStatus {
  int32_t Kind;  // OzrakKind_...
  uint8_t CreationMark;  // 30 at creation
  Fixed GibFactor;       // set at death, handed to the corpse
  int32_t MaxSpeed;
  uint32_t WoundFlags;
  Fixed RequestedLength;  // of the sequence now playing, before the time factor
  int32_t State;          // OzrakState
  const AttackSequence* AttackRow;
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
  int32_t SpareValue;  // 1 at creation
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
  // The last creature state sent to the other machines (not saved): the
  // game-time stamp, speed and facing that a throttled state is weighed
  // against. A zero facing sends the first state whatever happens.
  Fixed NetSentTime;
  int32_t NetSentSpeed;
  Vector NetSentFacing;
  // The pair of AI modules whose missing entry point was last reported
  // (not saved).
  const AIModule* ReportedEntryFrom;
  const AIModule* ReportedEntryInto;
};

// The level's set-up record of an Ozrak (KEZGENER kinds 1, 5, 8).
struct OzrakTemplate {
  Vector Position;
  int32_t ShapeIndex;
  StrategyBlockName Name;
  StrategyBlockName DeathTargetName;
  int32_t Kind;     // OzrakKind_...
  int32_t Dormant;  // starts in the Dormant state
  Euler Orientation;
};

// Byte offsets of the Ozrak's save block (behaviour type 4, block type 2).
namespace OzrakSave {
enum : int {
  Name = 12,
  Kind = 20,
  CreationMark = 24,  // one byte, three of padding
  GibFactor = 28,
  WoundFlags = 32,
  RequestedLength = 36,
  State = 40,
  CanPounce = 44,
  CanJump = 48,
  PouncePreference = 52,
  ThinkFlag = 56,
  ThinkTimer = 60,
  SpareValue = 64,
  WeaveAmplitude = 68,
  WeaveDistance = 72,
  WeaveTimer = 76,
  FarStepTimer = 80,
  StateTimer = 84,
  Crouched = 88,
  HuntModule = 92,  // AI-module index, -1 none
  AttackRow = 96,   // the row's code, -1 none
  Route = 100,
  TargetName = 116,
  GeneratorName = 124,
  Integrity = 132,
  Toughness = 136,  // health, armour, status word, toughness flags
  Dynamics = 152,
  Size = 488,
};
}  // namespace OzrakSave
static_assert(OzrakSave::Dynamics + DynBlockImageBytes == OzrakSave::Size);
static_assert(OzrakSave::Dynamics + offsetof(DynBlock, Reports) == 320);

void Ozrak_Init(OzrakTemplate* levelTemplate, StrategyBlock* sb);
// A creature made by a console command 2000 ahead of the player; its
// outcome is shown as a heads-up message. Kind 0..2.
void Ozrak_CreateBot(const Vector* position, int32_t kind);
// A creature made by a generator, left far and Hunting.
void Generator_CreateOzrak(StrategyBlock* generator, int32_t kind);
void Ozrak_Update(StrategyBlock* sb);
void Ozrak_MakeNear(StrategyBlock* sb);
void Ozrak_MakeFar(StrategyBlock* sb);
// The reaction to damage already applied: wounds, severed parts, death.
void Ozrak_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t woundFlags,
                    HModelSection* section, const Vector* direction, int severed);
// Any request wakes a dormant creature.
void Ozrak_StartAwakening(StrategyBlock* sb);
// The creature dies into a corpse (type 57); its record is freed.
void Ozrak_Die(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, const Vector* direction);
// The gib factor of a death by the profile and its death category (0..3).
Fixed Ozrak_GibFactor(int32_t kind, const DamageProfile* profile, Fixed multiplier, int32_t* category);
// The time factor of sequence (type, subtype): its health factor, 1.0, the
// kind's factor or 0 (never scaled); lengths are divided by it.
Fixed Ozrak_SequenceTimeScale(StrategyBlock* sb, int type, int subtype);
// The health factor alone, with the wound penalties and the kind's factor.
Fixed Ozrak_HealthFactor(StrategyBlock* sb);
// Max speed from the kind's run or crawl speed and the health factor.
void Ozrak_RunSpeed(StrategyBlock* sb);
// The dispatcher's clean-up (sounds, model) and its target-name pass.
void Ozrak_Destroy(StrategyBlock* sb);
void Ozrak_ResolveTargets(StrategyBlock* sb);
void Ozrak_Save(StrategyBlock* sb);
void Ozrak_Load(const uint8_t* block);
// The dismemberment cry at a point (the debris of a flying limb).
void Ozrak_PlayDismemberVoice(const Vector* position);
// 1 for an Ozrak whose dynamics let it walk on walls and ceilings (the
// world-gravity flag clear): portal steering keeps its vertical direction.
int Npc_IsWalkingOzrak(const StrategyBlock* sb);

// The console's OZRAKBOT, VORROZRAKBOT and WARDENBOT.
void Console_CreateOzrakBot();
void Console_CreateVorrozrakBot();
void Console_CreateWardenBot();
