#pragma once
// The human NPC's states: their entries, the near and far handlers the
// missions dispatch to, and the mission tables that turn a handler's
// result into the next state.
#include <cstdint>

#include "npc/bh_marin.h"

struct AIModule;
struct StrategyBlock;

// Handler results: what the mission makes of a handler's answer.
enum : int32_t {
  MarineResult_Approach = 1,
  MarineResult_Fire = 2,
  MarineResult_Wander = 3,
  MarineResult_Avoid = 4,
  MarineResult_Wait = 5,
  MarineResult_Flee = 6,
  MarineResult_Respond = 7,
  MarineResult_Return = 8,
  MarineResult_PanicFire = 10,
  MarineResultCount = 15,
};

typedef int32_t (*MarineHandler)(StrategyBlock* sb);
typedef void (*MarineEntry)(StrategyBlock* sb);

// State entries.
void Marine_EnterWander(StrategyBlock* sb);
void Marine_EnterRetreat(StrategyBlock* sb);
void Marine_EnterAvoidance(StrategyBlock* sb);
void Marine_EnterResponding(StrategyBlock* sb);
void Marine_EnterReturning(StrategyBlock* sb);
void Marine_EnterTaunt(StrategyBlock* sb);
void Marine_EnterPanicFiring(StrategyBlock* sb);
void Marine_EnterReload(StrategyBlock* sb);
void Marine_EnterPumpAction(StrategyBlock* sb);
void Marine_EnterGetWeapon(StrategyBlock* sb);
void Marine_EnterGetWeaponFromHit(StrategyBlock* sb);
void Marine_EnterWaitFromHit(StrategyBlock* sb);
void Marine_EnterPanicReload(StrategyBlock* sb);

// Near handlers.
int32_t Marine_NearWait(StrategyBlock* sb);
int32_t Marine_NearWander(StrategyBlock* sb);
int32_t Marine_NearRetreat(StrategyBlock* sb);
int32_t Marine_NearSentry(StrategyBlock* sb);
int32_t Marine_NearApproach(StrategyBlock* sb);
int32_t Marine_NearAvoidance(StrategyBlock* sb);
int32_t Marine_NearResponding(StrategyBlock* sb);
int32_t Marine_NearReturning(StrategyBlock* sb);
int32_t Marine_NearPathfinding(StrategyBlock* sb);
int32_t Marine_NearAcidAvoidance(StrategyBlock* sb);
// Near and far alike.
int32_t Marine_TauntOrGetWeapon(StrategyBlock* sb);
int32_t Marine_Reload(StrategyBlock* sb);
int32_t Marine_PanicReload(StrategyBlock* sb);
int32_t Marine_PumpAction(StrategyBlock* sb);
int32_t Marine_StateDying(StrategyBlock* sb);
// Far handlers.
int32_t Marine_FarWait(StrategyBlock* sb);
int32_t Marine_FarWander(StrategyBlock* sb);
int32_t Marine_FarApproach(StrategyBlock* sb);
int32_t Marine_FarRetreat(StrategyBlock* sb);
int32_t Marine_FarResponding(StrategyBlock* sb);
int32_t Marine_FarReturning(StrategyBlock* sb);
int32_t Marine_FarGuard(StrategyBlock* sb);
int32_t Marine_FarAvoidance(StrategyBlock* sb);
int32_t Marine_FarFiring(StrategyBlock* sb);
// The pathfinder's far step along its level path.
int32_t Marine_FarPathStep(StrategyBlock* sb);

// One hop of a far NPC toward a neighbouring AI module, by the door between.
void Marine_FarMoveToModule(StrategyBlock* sb, AIModule* module);
// Where a waiting or guarding NPC looks next, into *out (facing step 1
// when a point was set).
void Marine_GuardPointTarget(StrategyBlock* sb, Vector* out);

// How a mission handles a state: run its near or far handler, enter another
// state at once, or report the state as one it does not support.
enum MarineCellKind : int32_t { MarineCell_Run, MarineCell_Enter, MarineCell_Unsupported };
struct MarineStateCell {
  MarineCellKind Kind;
  MarineHandler Near;  // null in state 5 and 12: the row's firing or panic-fire function
  MarineHandler Far;
  MarineEntry Enter;        // MarineCell_Enter, or the far side entering directly
  int32_t ReplacedResult;   // non-zero: the handler's result is replaced by it
};
// The cell of the mission (any value outside 0..5 wanders) and state; null
// outside the states.
const MarineStateCell* Marine_MissionCell(int32_t mission, int32_t state);
// The state entry for the result in the mission's table; null for no change.
MarineEntry Marine_MissionResultEntry(int32_t mission, int32_t result);
// Turns a handler's result into the next state for the NPC's mission.
void Marine_ApplyResult(StrategyBlock* sb, int32_t result);
// One frame of the NPC's mission: its state's handler and the result.
void Marine_RunMission(StrategyBlock* sb);

// Movement and standing sequences.
void Marine_UpdateMoveAnimation(StrategyBlock* sb);
void Marine_StandStill(StrategyBlock* sb);
void Marine_ChooseIdleSequence(StrategyBlock* sb);
// Tweens over tweenTime when positive, else starts at once; then the model
// is positioned.
void Marine_PlaySequence(StrategyBlock* sb, int type, int subtype, Fixed length, Fixed tweenTime);

// Once-only diagnostics, by pool index: cleared for a new NPC.
void Marine_ClearDiagnostics(const StrategyBlock* sb);
