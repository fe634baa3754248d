#pragma once
// The clutcher (behaviour type 6): it runs at the player, leaps and holds
// on to the face.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "npc/bh_ais.h"
#include "win95/fixed.h"

struct DamageProfile;
struct StrategyBlock;

// The states of ClutcherStatus::State.
enum ClutcherState : int32_t {
  ClutcherState_RunAtTarget = 0,
  ClutcherState_Attached = 1,
  ClutcherState_Waiting = 2,
  ClutcherState_SideStepping = 3,
  ClutcherState_Dying = 4,
  ClutcherState_Dormant = 5,
  ClutcherState_Leaping = 6,
  ClutcherState_AboutToLeap = 7,
};

enum : int32_t { ClutcherFlag_RunWhenLanded = 0x1 };

// The clutcher's behaviour data, owned by its strategy block.
struct ClutcherStatus {
  int32_t FirstWord;  // 5 at creation
  int32_t State;      // ClutcherState
  int32_t Timer;      // the leap phase 0..2 in state 6, else Fixed seconds
  Fixed TimeAttached;
  int32_t WeaveAmplitude;
  int32_t WeaveDistance;
  Fixed WeaveTimer;
  int32_t Flags;  // ClutcherFlag_...
  NpcNavigation Navigation;
  HModelController Model;
  int32_t RunningSound;  // -1 none
  int32_t BurningSound;  // -1 none
  StrategyBlockName DeathTargetName;
  StrategyBlock* DeathTarget;
  int32_t DeathRequest;
};

// The level's set-up record of a clutcher (KEZGENER kind 3).
struct ClutcherTemplate {
  Vector Position;
  int32_t ShapeIndex;
  StrategyBlockName Name;
  int32_t Dormant;
  StrategyBlockName DeathTargetName;
  int32_t DeathRequest;
};

// Byte offsets of the clutcher's save block (behaviour type 6, block type 2).
namespace ClutcherSave {
enum : int {
  Name = 12,
  FirstWord = 20,
  State = 24,
  Timer = 28,
  TimeAttached = 32,
  WeaveAmplitude = 36,
  WeaveDistance = 40,
  WeaveTimer = 44,
  Flags = 48,  // bit 0 only
  Integrity = 52,
  Toughness = 56,
  Dynamics = 72,
  Size = 408,
};
}  // namespace ClutcherSave
static_assert(ClutcherSave::Dynamics + DynBlockImageBytes == ClutcherSave::Size);
static_assert(ClutcherSave::Dynamics + offsetof(DynBlock, Reports) == 240);

void Clutcher_Init(ClutcherTemplate* levelTemplate, StrategyBlock* sb);
void Clutcher_Update(StrategyBlock* sb);
void Clutcher_MakeNear(StrategyBlock* sb);
// Gives up the display block; the far clutcher only burns and counts its hold.
void Clutcher_MakeFar(StrategyBlock* sb);
// Sounds, the player's hold and the model, at destruction.
void Clutcher_Destroy(StrategyBlock* sb);
void Clutcher_ResolveTargets(StrategyBlock* sb);
// Dies: the dying sequence (the cut one when only the fourth damage amount
// of the profile is set; profile may be null) and a 4 s fade.
void Clutcher_Kill(StrategyBlock* sb, const DamageProfile* profile);
// The player is worth running at: cloaked, or held by no clutcher and not
// playing the Ozrak.
int Clutcher_PlayerIsTarget();
// Wakes a dormant clutcher, kills it at zero health.
void Clutcher_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier);
// Any request wakes a dormant clutcher.
void Clutcher_OnRequest(StrategyBlock* sb, int32_t request);
void Clutcher_Save(StrategyBlock* sb);
void Clutcher_Load(const uint8_t* block);
// Places the clutcher holding the player in front of the camera for the frame.
void Clutcher_FollowPlayerFace(StrategyBlock* clutcher);
