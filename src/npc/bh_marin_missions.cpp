// The human NPC's frame: target and suspicion upkeep, courage, the mission
// that runs its state's handler and turns the answer into the next state,
// the movement sequences, and the landing.
#include <cstdint>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_door.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_marin.h"
#include "npc/bh_marin_damage.h"
#include "npc/bh_marin_senses.h"
#include "npc/bh_marin_states.h"
#include "npc/marine_weapons.h"
#include "npc/npc_common.h"
#include "npc/pheromone.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/random.h"

namespace {

// Ten seconds in 16.16 fixed point, since RunDownSuspicion subtracts FrameTime from it. A touch
// and a squad warning both start from this value.
constexpr Fixed TouchSuspicion = 10 * ONE_FIXED;
// 2.0 in 16.16, twice the level at which UpdateCourage holds an android.
constexpr Fixed MaxCourage = 0x20000;
constexpr Fixed RegrowTime = 0x780000;  // 120 s
// World units per second, the measure Landing uses for FallSpeed. A landing at exactly this speed
// does no damage, because the test is strictly greater.
constexpr int32_t FatalFallSpeed = 20000;
constexpr int MinigunRow = 5;

// Once-only diagnostics.
enum : uint8_t { Said_Weapon = 0x1, Said_State = 0x2 };
// One byte of Said_ bits for each slot of the strategy block pool. The bits belong to the slot and
// not to the NPC, so Marine_ClearDiagnostics has to zero them before a new NPC in that slot can
// report again.
uint8_t Said[MaxStrategyBlocks];

// Returns true the first time a bit is asked for and marks it in the same call, so call it last in
// a condition. A block outside the pool has nowhere to keep the bit and gets true each time.
bool SayOnce(const StrategyBlock* sb, uint8_t what) {
  const int i = StrategyBlock_PoolIndexOf(sb);
  if (i < 0) return true;
  if (Said[i] & what) return false;
  Said[i] |= what;
  return true;
}

// Both behaviour types, 9 and 10, share MarineStatus. Any other type, or a null block, gives null,
// and that is the check the public functions here rely on before they touch DataPtr.
MarineStatus* Status(StrategyBlock* sb) {
  return sb && (sb->BehaviourType == 9 || sb->BehaviourType == 10) ? static_cast<MarineStatus*>(sb->DataPtr)
                                                                    : nullptr;
}

int32_t Random16() { return Random_Next() & 0xffff; }

bool IsPlayer(const StrategyBlock* sb) { return sb && PlayerDisplayBlock && PlayerDisplayBlock->Strategy == sb; }

// An NPC without a weapon counts as not military. That moves it to the second set of rows in
// SetMoveRow and keeps it out of the squad's Unpanicked count.
bool Military(const MarineStatus* m) { return m->Weapon && (m->Weapon->Flags & MarineWeaponFlag_Military); }

bool Playing(const MarineStatus* m, int type, int subtype) {
  return m->Model.SequenceType == type && m->Model.SequenceSubtype == subtype;
}

bool Tweening(const MarineStatus* m) { return m->Model.Flags & HModelFlag_Tweening; }

bool InLowModule(const StrategyBlock* sb) { return sb->containingModule && (sb->containingModule->Flags & Module_Low); }

// ------------------------------------------------------------ the mission tables

using Cell = MarineStateCell;

// A nonzero replaced value overrides whatever the handler returns, so the handler runs for its
// effects and the next state is fixed by the table.
constexpr Cell Run(MarineHandler nearHandler, MarineHandler farHandler, int32_t replaced = 0) {
  return {MarineCell_Run, nearHandler, farHandler, nullptr, replaced};
}
// The entry function changes the state itself. Marine_RunMission returns straight after it, so no
// result is applied in that frame.
constexpr Cell Go(MarineEntry entry) { return {MarineCell_Enter, nullptr, nullptr, entry, 0}; }
constexpr Cell NotHere() { return {MarineCell_Unsupported, nullptr, nullptr, nullptr, 0}; }
// Near handler, far entering a state at once.
constexpr Cell RunNearEnterFar(MarineHandler nearHandler, MarineEntry farEntry) {
  return {MarineCell_Run, nearHandler, nullptr, farEntry, 0};
}

// Valid states are 0 to 17. Marine_MissionCell refuses anything outside before it indexes the
// table.
constexpr int States = 18;

// The states every mission handles alike, from 2 (retreat) on; the
// missions' own cells replace some of them.
constexpr Cell Common(int state) {
  switch (state) {
    case MarineState_Retreat: return Run(Marine_NearRetreat, Marine_FarRetreat);
    // The near handler is null because Marine_RunMission calls the weapon's own Fire for this
    // state, and PanicFire for panic firing, and does not look at the cell's near side.
    case MarineState_Firing: return Run(nullptr, Marine_FarFiring);
    case MarineState_Avoidance: return Run(Marine_NearAvoidance, Marine_FarAvoidance);
    case MarineState_Dying: return Run(Marine_StateDying, Marine_StateDying);
    case MarineState_Responding: return Run(Marine_NearResponding, Marine_FarResponding);
    // Without a mission of its own for returning or pathfinding, an NPC found in either state is
    // put back to wandering. The local guard and the pathfinder replace these cells.
    case MarineState_Returning: return Go(Marine_EnterWander);
    case MarineState_Pathfinding: return Go(Marine_EnterWander);
    case MarineState_Taunt: return Run(Marine_TauntOrGetWeapon, Marine_TauntOrGetWeapon);
    case MarineState_PanicFiring: return Run(nullptr, Marine_FarFiring);
    case MarineState_Reloading: return Run(Marine_Reload, Marine_Reload);
    case MarineState_PumpAction: return Run(Marine_PumpAction, Marine_PumpAction);
    case MarineState_GetWeapon: return Run(Marine_TauntOrGetWeapon, Marine_TauntOrGetWeapon);
    case MarineState_PanicReloading: return Run(Marine_PanicReload, Marine_PanicReload);
    case MarineState_AcidAvoidance: return RunNearEnterFar(Marine_NearAcidAvoidance, Marine_EnterWait);
    // States not listed stay unsupported until a builder fills them in, as MakeWander does for 0,
    // 1, 3 and 4.
    default: return NotHere();
  }
}

struct MissionTable {
  Cell Cells[States];
  MarineEntry Results[MarineResultCount];  // null: no change
  // A format string for the log. It must keep its single %d, which receives the state.
  const char* Unsupported;
};

// The base table. The other four builders copy it and overwrite cells and results, so a change
// here reaches every mission that does not replace the same entry.
constexpr MissionTable MakeWander() {
  MissionTable t{};
  for (int s = 0; s < States; ++s) t.Cells[s] = Common(s);
  t.Cells[0] = Run(Marine_NearWait, Marine_FarWait);
  t.Cells[1] = Run(Marine_NearWander, Marine_FarWander);
  t.Cells[3] = Run(Marine_NearSentry, Marine_FarWait);
  t.Cells[4] = Run(Marine_NearApproach, Marine_FarApproach);
  // The position in this list is the result code, so the order must follow the result values: code
  // 5, for instance, enters waiting. A null entry leaves the state as it is.
  const MarineEntry r[MarineResultCount] = {nullptr,
                                            Marine_EnterApproach,
                                            Marine_EnterFiring,
                                            Marine_EnterWander,
                                            Marine_EnterAvoidance,
                                            Marine_EnterWait,
                                            Marine_EnterRetreat,
                                            Marine_EnterResponding,
                                            nullptr,
                                            Marine_EnterTaunt,
                                            Marine_EnterPanicFiring,
                                            Marine_EnterReload,
                                            Marine_EnterPumpAction,
                                            Marine_EnterGetWeapon,
                                            Marine_EnterPanicReload};
  for (int i = 0; i < MarineResultCount; ++i) t.Results[i] = r[i];
  t.Unsupported = "Marine in unsupported state %d!\n";
  return t;
}

constexpr MissionTable MakeGuard() {
  MissionTable t = MakeWander();
  // The near or far handler runs, but its answer is replaced by the wait result. Result 5 leads to
  // Marine_EnterSentry below, so a guard in state 0 becomes a sentry in the same frame.
  t.Cells[0] = Run(Marine_NearSentry, Marine_FarGuard, MarineResult_Wait);
  t.Cells[1] = Run(Marine_NearWander, Marine_FarWait);
  t.Cells[3] = Run(Marine_NearSentry, Marine_FarGuard);
  t.Cells[4] = Run(Marine_NearApproach, Marine_FarWander);
  t.Cells[8] = t.Cells[3];
  // The answers that would start an approach, wandering, avoidance or waiting all send a guard
  // back to sentry duty, so none of them draws it from its post.
  for (int r : {1, 3, 4, 5}) t.Results[r] = Marine_EnterSentry;
  // A null entry means a call to respond is ignored and the present state goes on.
  t.Results[MarineResult_Respond] = nullptr;
  t.Unsupported = "Guard marine in unsupported state %d!\n";
  return t;
}

// Local guard's result 5: waits in its home AI module, else goes back.
void EnterWaitAtHome(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  // With no containing module this is null, which then matches only an NPC whose home is null too.
  const AIModule* own = sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
  if (m && own == m->HomeAIModule)
    Marine_EnterWait(sb);
  else
    Marine_EnterReturning(sb);
}

constexpr MissionTable MakeLocalGuard() {
  MissionTable t = MakeWander();
  t.Cells[1] = Run(Marine_NearWander, Marine_FarWait);
  t.Cells[4] = Run(Marine_NearApproach, Marine_FarWander);
  t.Cells[9] = Run(Marine_NearReturning, Marine_FarReturning);
  // A local guard has no path to follow, so the pathfinding state sends it home at once instead of
  // into wandering.
  t.Cells[10] = Go(Marine_EnterReturning);
  t.Results[MarineResult_Wait] = EnterWaitAtHome;
  t.Results[MarineResult_Respond] = nullptr;
  t.Results[MarineResult_Return] = Marine_EnterReturning;
  t.Unsupported = "Local Guard marine in unsupported state %d!\n";
  return t;
}

// Noncombatant's result 1: flees from a target, else goes to look.
void EnterFleeOrApproach(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (m && m->Target)
    Marine_EnterRetreat(sb);
  else
    Marine_EnterApproach(sb);
}

constexpr MissionTable MakeNoncombatant() {
  MissionTable t = MakeWander();
  t.Cells[4] = Run(Marine_NearApproach, Marine_FarWait);
  t.Cells[8] = Run(Marine_NearWander, Marine_FarWander);
  // States 11 and 15 are switched off for this mission. An NPC found in one of them is logged once
  // and gets no handler.
  t.Cells[11] = NotHere();
  t.Cells[15] = NotHere();
  t.Results[1] = EnterFleeOrApproach;
  // The base table's entries for firing, reloading, pump action and panic reloading all become a
  // retreat, since this mission does not fight.
  for (int r : {2, 11, 12, 14}) t.Results[r] = Marine_EnterRetreat;
  t.Results[MarineResult_Respond] = nullptr;
  t.Results[13] = nullptr;
  return t;
}

constexpr MissionTable MakePathfinder() {
  MissionTable t = MakeWander();
  t.Cells[9] = Run(Marine_NearReturning, Marine_FarReturning);
  // The near side walks the path through its handler. The far side moves a whole AI module at a
  // time in Marine_FarPathStep.
  t.Cells[10] = Run(Marine_NearPathfinding, Marine_FarPathStep);
  // Where other missions would settle down to wait, this one takes up its path again.
  t.Results[MarineResult_Wait] = Marine_EnterPathfinding;
  t.Results[MarineResult_Return] = Marine_EnterReturning;
  return t;
}

// The order is tied to the indices in TableOf; a table inserted in the middle would shift the
// missions after it.
const MissionTable Missions[] = {MakeWander(), MakeGuard(), MakeLocalGuard(), MakeNoncombatant(), MakePathfinder()};

const MissionTable& TableOf(int32_t mission) {
  switch (mission) {
    case MarineMission_Guard: return Missions[1];
    case MarineMission_LocalGuard: return Missions[2];
    case MarineMission_Noncombatant: return Missions[3];
    case MarineMission_Pathfinder: return Missions[4];
    // A mission value without a case of its own gets the wander table, so the lookup has a table
    // for any number.
    default: return Missions[0];
  }
}

// The state a courage failure enters instead of approaching or firing;
// null: the table applies.
MarineEntry CourageFailure(StrategyBlock* sb, const MarineStatus* m) {
  switch (m->Mission) {
    // A guard whose courage fails fires in panic rather than leaving its post.
    case MarineMission_Guard: return Marine_EnterPanicFiring;
    // Without a target this gives null and the table decides. Result 1 then goes through
    // EnterFleeOrApproach and ends in an approach.
    case MarineMission_Noncombatant: return m->Target ? Marine_EnterRetreat : nullptr;
    default: return Marine_EnterRetreat;
  }
}

// A far step in a proximity door's module lets the door open for it.
void OpenDoorHere(StrategyBlock* sb) {
  Module* here = sb->containingModule;
  if (!here || Module_DoorKind(here) != DoorKind_Proximity || !here->SBptr) return;
  if (auto* door = static_cast<ProximityDoorData*>(here->SBptr->DataPtr)) door->Flags |= DoorFlag_FarCreatureThrough;
}

// ------------------------------------------------------------------ update steps

void DropTargetIfGone(StrategyBlock* sb, MarineStatus* m) {
  // The player is exempt from the name check. Any other target is compared with the name stored
  // when it was chosen, and dropped if it no longer matches.
  if (m->Target && !IsPlayer(m->Target) && !Npc_TargetStillValid(m->Target, m->TargetName)) m->Target = nullptr;
  // Takes up the suspicion that LookForTarget put aside. If a target was sighted with 4 seconds
  // left, losing it brings those 4 seconds back. Clearing the squad mark makes it the NPC's own
  // again, so TakeSquadSuspicion cannot replace it.
  if (!m->Target && m->SavedSuspicion) {
    m->Suspicion = m->SavedSuspicion;
    m->SavedSuspicion = 0;
    m->SuspicionFromSquad = 0;
  }
}

void RunDownSuspicion(StrategyBlock* sb, MarineStatus* m) {
  // The time stands still while the NPC approaches or responds, so its lead cannot run out on the
  // way there.
  if (m->Suspicion && m->State != MarineState_Approach && m->State != MarineState_Responding) {
    m->Suspicion -= FrameTime;
    if (m->Suspicion <= 0) {
      m->Suspicion = m->SavedSuspicion = 0;
      m->SuspicionFromSquad = 0;
      if (m->State == MarineState_Wait || m->State == MarineState_Sentry) m->FacingStep = 0;
    }
  }
  // Choosing a target sets suspicion to zero, so from then on the target is held by sight alone.
  // Suspicion raised by a touch keeps an unseen target until it runs out.
  if (!m->Suspicion && m->Target && !Marine_TargetVisible(sb)) m->Target = nullptr;
}

void TakeSquadSuspicion(StrategyBlock* sb, MarineStatus* m) {
  // Suspicion of the NPC's own takes precedence. Suspicion that came from the squad may be
  // refreshed, which sets it back to ten seconds in each frame the squad's alarm lasts.
  if (!sb->DisplayPtr || (m->Suspicion && !m->SuspicionFromSquad) || !Squad.Suspicion) return;
  if (m->State == MarineState_Approach || m->State == MarineState_Firing || m->State == MarineState_Dying) return;
  m->Suspicion = TouchSuspicion;
  m->SuspectPoint = Squad.SuspectPoint;
  m->SuspicionFromSquad = 1;
  m->SavedSuspicion = 0;
}

// Raises DecisionTick for a single frame at random intervals. The new timer is 32767 to 98302,
// about 0.5 to 1.5 seconds, so NPCs do not all decide in the same frame. LookForTarget and
// SprintHeadDelta read the flag, so this must run before them.
void DecisionTick(MarineStatus* m) {
  if (m->Sighting == 2) m->Sighting = 0;
  m->DecisionTick = 0;
  m->DecisionTimer -= FrameTime;
  if (m->DecisionTimer < 0) {
    m->DecisionTick = 1;
    m->DecisionTimer = 0x7FFF + Random16();
  }
}

void LookForTarget(StrategyBlock* sb, MarineStatus* m) {
  // A near NPC without a target searches in each frame; a far one waits for a decision tick, which
  // spreads the cost.
  if (m->Target || !(sb->DisplayPtr || m->DecisionTick)) return;
  m->RoundsAtTarget = 0;
  m->Sighting = 0;
  StrategyBlock* t = Marine_ChooseTarget(sb);
  if (!t) return;
  m->Target = t;
  m->TargetName = t->Name;
  // Puts the suspicion aside while there is a target. DropTargetIfGone gives it back when the
  // target is lost.
  m->SavedSuspicion = m->Suspicion;
  m->Suspicion = 0;
  // The flag is kept for the NPC, so losing the player and finding him again does not count twice
  // in the level statistics.
  if (IsPlayer(t) && !m->SpottedCounted) {
    LevelStats_CountSpotted();
    m->SpottedCounted = 1;
  }
  if (Squad.AlertStatus == 0) Squad.AlertStatus = 1;
  // The alert is raised where the target stands. The NPC's own module serves only when the target
  // has no containing module, and the zone may still be null.
  AIModule* zone = t->containingModule ? t->containingModule->AIModulePtr
                   : sb->containingModule ? sb->containingModule->AIModulePtr
                                          : nullptr;
  MarineSquad_RaiseAlert(2, zone);
}

bool Alarming(const StrategyBlock* o) {
  switch (o->BehaviourType) {
    // Type 1 counts as alarming only when Kez.PlayerSpecies is nonzero; the other types listed do
    // so regardless.
    case 1: return Kez.PlayerSpecies != 0;
    case 2: case 3: case 4: case 5: case 6: case 8: case 11: case 40: return true;
    default: return false;
  }
}

void FeelTouches(StrategyBlock* sb, MarineStatus* m) {
  // The whole list is walked, so with several alarming contacts the last one sets SuspectPoint and
  // each of them costs courage.
  for (CollisionReport* r = sb->DynPtr->Reports; r; r = r->Next) {
    StrategyBlock* o = r->Obstacle;
    if (!o || !Alarming(o) || !o->DynPtr) continue;
    m->Suspicion = TouchSuspicion;
    m->SuspectPoint = o->DynPtr->Position;
    // Older suspicion put aside must not come back later and replace this fresh one.
    m->SavedSuspicion = 0;
    m->SuspicionFromSquad = 0;
    // A contact held for one second costs 0.5 courage, and two at once cost 1.0. The value may
    // fall below zero here; UpdateCourage clamps it later in the frame.
    if (!m->Android) m->Courage -= FrameTime / 2;
  }
}

void UpdateCourage(MarineStatus* m) {
  if (m->Android) {
    m->Courage = ONE_FIXED;
    return;
  }
  // Courage recovers only in calm, by 300 units of 1/65536 a second. A FrameTime of 1092 gives
  // 327600 / 65536, cut to 4.
  if (!m->Target && !m->Suspicion) m->Courage += Fixed(int64_t(300) * FrameTime / 65536);
  // The squad's change is added before the clamp, so the result stays between 0 and MaxCourage
  // however large the change is.
  m->Courage += Squad.MoraleChange[0];
  if (m->Courage < 0) m->Courage = 0;
  if (m->Courage > MaxCourage) m->Courage = MaxCourage;
}

// Takes the place of the mission tables while the NPC burns. The handlers' answers are dropped, so
// a change of state has to come from the handlers themselves.
void RunOnFire(StrategyBlock* sb, MarineStatus* m) {
  if (m->State == MarineState_Dying)
    Marine_StateDying(sb);
  else if (sb->DisplayPtr)
    Marine_NearRunOnFire(sb);
  else
    Marine_FarWait(sb);
}

void SpinDownMinigun(StrategyBlock* sb, MarineStatus* m) {
  if (!m->Weapon || m->Weapon->Id != MinigunRow) return;
  HModelDelta* delta = HModel_FindDeltaSequence(&m->Model, "Minigun");
  if (!delta) return;
  // The barrel keeps its spin only while the firing sequence really plays. During the tween into
  // it the spin already falls.
  const bool firing = m->State == MarineState_Firing && (m->Model.Flags & HModelFlag_Playing) && !Tweening(m);
  if (!firing) {
    // Loses 8.0 a second, so a spin of 4.0 is gone after half a second.
    m->Spin -= 8 * FrameTime;
    if (m->Spin < 0) m->Spin = 0;
  }
  if (m->Spin != m->LastSpin) {
    if (m->Spin > 0) {
      // The length is the reciprocal of the spin: 4.0 gives 0.25, so a faster spin means a shorter
      // cycle. The test above keeps zero out of the division.
      HModel_SetDeltaLength(delta, Fixed_Div(ONE_FIXED, m->Spin));
      delta->Flags |= DeltaFlag_Playing;
    } else {
      delta->Flags &= ~DeltaFlag_Playing;
    }
  }
  m->LastSpin = m->Spin;
}

void CountForSquad(StrategyBlock* sb, MarineStatus* m) {
  const bool near = sb->DisplayPtr != nullptr;
  // An NPC that steps around an obstacle on its way to a call still counts as responding, hence
  // the look at the previous state.
  if (m->State == MarineState_Responding ||
      (m->State == MarineState_Avoidance && m->PreviousState == MarineState_Responding))
    ++Squad.Responding[1];
  if (m->Mission == MarineMission_OnFire && near) ++Squad.Burning[1];
  // The counts below cover near NPCs only, while responding is counted for far ones as well.
  if (!near) return;
  // A near NPC on fire is counted here as well as under Burning. A calm NPC without a military
  // weapon enters neither of these two counts.
  if (m->State == MarineState_Retreat || m->Mission == MarineMission_OnFire)
    ++Squad.Panicked[1];
  else if (Military(m) && m->State != MarineState_Dying)
    ++Squad.Unpanicked[1];
}

void Landing(StrategyBlock* sb, MarineStatus* m) {
  DynBlock* d = sb->DynPtr;
  // The position no longer shows the fall once the NPC stands, so the test uses the speed stored
  // in the last airborne frame.
  if (d->Flags & DynFlag_OnGround) {
    if (m->FallSpeed > FatalFallSpeed) {
      FLOW(Damage_ToObject)(sb, &FallingDamageProfile, 50 * ONE_FIXED, nullptr);
      // Y grows downwards, so subtracting 200 puts the burst above the NPC's position.
      const Vector above = {d->Position.x, d->Position.y - 200, d->Position.z};
      Particles_MakeBurst(&above, d->Mass, &m->FirePoint, 50, 127);
    }
    m->FallSpeed = 0;
  } else if (m->FallSpeed >= 0 && FrameTime > 0) {
    // Speed in units per second: 1250 units in a frame of 4096 (1/16 s) gives 20000, exactly the
    // limit. The product is taken in 64 bits and the result capped at INT32_MAX. Upward movement
    // is stored as 0.
    const int64_t v = int64_t(d->Position.y - d->PrevPosition.y) * ONE_FIXED / FrameTime;
    m->FallSpeed = v > 0 ? int32_t(v > INT32_MAX ? INT32_MAX : v) : 0;
  } else {
    // A negative speed, or a frame of no length, is reset to 0 for this frame, and measuring
    // starts again in the next one.
    m->FallSpeed = 0;
  }
}

// The states listed are left alone by the cheat mode. Retreat is 2, so an NPC that is already
// retreating does not enter the state anew in each frame.
bool RetreatsInCheatMode(int32_t state) {
  switch (state) {
    case 2: case 4: case 6: case 7: case 11: case 12: case 15: case 16: return false;
    default: return true;
  }
}

}  // namespace

// ------------------------------------------------------------------ missions

const MarineStateCell* Marine_MissionCell(int32_t mission, int32_t state) {
  // Null for a state out of range. Marine_RunMission treats that like an unsupported cell and logs
  // it.
  if (state < 0 || state >= States) return nullptr;
  return &TableOf(mission).Cells[state];
}

MarineEntry Marine_MissionResultEntry(int32_t mission, int32_t result) {
  // Zero and negative results mean that the handler wants no change, so they do not reach the
  // table.
  if (result <= 0 || result >= MarineResultCount) return nullptr;
  return TableOf(mission).Results[result];
}

void Marine_ApplyResult(StrategyBlock* sb, int32_t result) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  // Courage is tested only when the NPC is about to approach or fire; other changes of state go
  // through whatever its courage.
  if ((result == MarineResult_Approach || result == MarineResult_Fire) && Marine_ShouldRetreat(sb)) {
    if (MarineEntry instead = CourageFailure(sb, m)) {
      // The flash is removed first because the replacement entry takes the NPC away from the
      // approach or the shot.
      Marine_RemoveMuzzleFlash(sb);
      instead(sb);
      return;
    }
  }
  if (MarineEntry enter = Marine_MissionResultEntry(m->Mission, result)) enter(sb);
}

void Marine_RunMission(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  const MissionTable& table = TableOf(m->Mission);
  // The cell is chosen from the state at the start of the call. A handler may change the state,
  // which is why the state is read again below.
  const MarineStateCell* cell = Marine_MissionCell(m->Mission, m->State);
  if (!cell || cell->Kind == MarineCell_Unsupported) {
    if (SayOnce(sb, Said_State)) {
      dx_line_log(__LINE__, "bh_marin_missions");
      dx_strf_log(table.Unsupported, m->State);
    }
    return;
  }
  if (cell->Kind == MarineCell_Enter) {
    cell->Enter(sb);
    return;
  }
  int32_t result;
  // A display block marks a near NPC, which runs the detailed handlers. Without one, the NPC is
  // moved by the coarse far handlers.
  if (sb->DisplayPtr) {
    if (m->State == MarineState_Firing)
      result = m->Weapon && m->Weapon->Fire ? m->Weapon->Fire(sb) : 0;
    else if (m->State == MarineState_PanicFiring)
      result = m->Weapon && m->Weapon->PanicFire ? m->Weapon->PanicFire(sb) : 0;
    else
      result = cell->Near(sb);
    // The state is read again after the handler, so the aim is set only if the NPC is still
    // firing. It must come before the elevation delta is set.
    if (m->State == MarineState_Firing) Marine_AimElevation(sb);
    Marine_SetElevationDelta(sb);
  } else {
    // A far side without a handler, as in acid avoidance, enters its state directly and has no
    // result to apply.
    if (!cell->Far) {
      cell->Enter(sb);
      OpenDoorHere(sb);
      return;
    }
    result = cell->Far(sb);
  }
  if (cell->ReplacedResult) result = cell->ReplacedResult;
  Marine_ApplyResult(sb, result);
  // Done last, so the door is looked up in the module where the NPC stands after its step.
  if (!sb->DisplayPtr) OpenDoorHere(sb);
}

int32_t Marine_FarPathStep(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  m->StateTimer -= FrameTime;
  if (m->StateTimer >= 1) return 0;
  // A target or suspicion breaks off the path before the next step is taken.
  if (Marine_CheckTargetAndSuspicion(sb)) return MarineResult_Approach;
  // Without a valid path or step there is nothing to follow, and the NPC goes over to wandering.
  AIModule* step = m->PathId >= 0 && m->PathStep >= 0 ? LevelPath_StepModule(m->PathStep, m->PathId) : nullptr;
  if (!step) return MarineResult_Wander;
  AIModule* own = sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
  if (step == own) {
    m->PathStep = LevelPath_NextStep(m->PathStep, m->PathId);
    if (AIModule* next = LevelPath_StepModule(m->PathStep, m->PathId)) Marine_FarMoveToModule(sb, next);
    // 24 to 31 times 4096, so about 1.5 to 1.94 seconds until the next step. It is set even when
    // there is no next module.
    m->StateTimer = ((Random_Next() & 7) | 0x18) << 12;
    return 0;
  }
  // The NPC is not where its path says. The step's module becomes its home first, and the return
  // result then has the pathfinder table send it back.
  m->HomeAIModule = step;
  return MarineResult_Return;
}

void Marine_ClearDiagnostics(const StrategyBlock* sb) {
  const int i = StrategyBlock_PoolIndexOf(sb);
  if (i >= 0) Said[i] = 0;
}

// ------------------------------------------------------------------ the frame

void Marine_Update(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return;
  // An NPC outside all modules has no place in the world and is removed. The later steps count on
  // the module being there at this point.
  if (!sb->containingModule) {
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  // Taken once at the start, so an NPC that begins to die during this frame still gets its blink
  // update.
  const bool dying = m->State == MarineState_Dying;
  if (!dying) AddOzrakReadablePheromones(sb->containingModule->AIModulePtr);
  Waypoint_ClearLastRoute(0);
  // The order matters: lost targets give back suspicion before it runs down, the decision tick
  // comes before the search that reads it, and touches come before the courage clamp. The mission
  // then acts on the finished picture.
  DropTargetIfGone(sb, m);
  RunDownSuspicion(sb, m);
  TakeSquadSuspicion(sb, m);
  DecisionTick(m);
  LookForTarget(sb, m);
  FeelTouches(sb, m);
  if (!dying) Marine_UpdateBlink(sb);
  Marine_ReactToSounds(sb);
  UpdateCourage(m);
  // Forces health to zero in each frame while the mark is set, so nothing that restored it in
  // between can save the NPC.
  if (m->DeathBlow) sb->Damage.Health = 0;
  // When burning ends the frame, the rest is skipped, including the mission, the squad counts and
  // the landing.
  if ((sb->Damage.Status & 1) && Marine_Burn(sb)) return;
  // SayOnce stands last so that its bit is used up only when the weapon really has no Fire
  // function. Noncombatant and burning NPCs are expected to do without one.
  if (m->Mission != MarineMission_Noncombatant && m->Mission != MarineMission_OnFire &&
      !(m->Weapon && m->Weapon->Fire) && SayOnce(sb, Said_Weapon)) {
    dx_strf_log("Marine Weapon ID = %d\n", m->Weapon ? m->Weapon->Id : -1);
    dx_strf_log("Mission %d\n", m->Mission);
  }
  if (m->Mission == MarineMission_OnFire)
    RunOnFire(sb, m);
  else
    Marine_RunMission(sb);
  // Comes after the mission so that the retreat overrides the state the mission has just chosen.
  if (ActiveCheatMode == 3 && RetreatsInCheatMode(m->State)) Marine_EnterRetreat(sb);
  SpinDownMinigun(sb, m);
  // The sounds are halted while their handles can still be reached through the status block, and
  // only then is the NPC marked destroyed. The steps below still run for it in this frame.
  if (m->State == MarineState_Dying && m->StateTimer <= 0) {
    if (m->WeaponSound >= 0) GameSound_Halt(m->WeaponSound);
    if (m->Voice >= 0) GameSound_Halt(m->Voice);
    m->WeaponSound = m->Voice = -1;
    StrategyBlock_MarkDestroyed(sb);
  }
  m->CurrentAIModule = sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
  CountForSquad(sb, m);
  HModel_RegenerateSections(&m->Model, RegrowTime);
  Marine_ShowWantedFace(sb);
  Landing(sb, m);
}

// ------------------------------------------------------------ movement sequences

void Marine_PlaySequence(StrategyBlock* sb, int type, int subtype, Fixed length, Fixed tweenTime) {
  // A positive tween time blends into the sequence; zero or less switches to it at once.
  MarineStatus* m = Status(sb);
  if (!m) return;
  if (tweenTime > 0)
    HModel_TweenToSequence(&m->Model, tweenTime, type, subtype, length, 1);
  else
    HModel_SetSequence(&m->Model, type, subtype, length);
  PROVEHMODEL_FAR(&m->Model, sb);
}

namespace {

// The falling sequence while airborne and moving; true when it plays.
bool Falling(StrategyBlock* sb, MarineStatus* m) {
  const DynBlock* d = sb->DynPtr;
  if (!HModel_HasSequence(&m->Model, 7, 2) || (d->Flags & DynFlag_OnGround)) return false;
  // An NPC that is off the ground but has not moved since the last frame is not shown falling.
  const bool moved = d->Position.x != d->PrevPosition.x || d->Position.y != d->PrevPosition.y ||
                     d->Position.z != d->PrevPosition.z;
  if (!moved) return false;
  if (!Playing(m, 7, 2)) Marine_PlaySequence(sb, 7, 2, -1, ONE_FIXED / 16);
  return true;
}

// Rows 0 to 3 are for military NPCs and 4 to 7 for the rest, so row 1 becomes 5 for a civilian.
// The NPC's own factors scale the row. A missing row leaves speed and acceleration as they were.
void SetMoveRow(MarineStatus* m, int row) {
  if (!Military(m)) row += 4;
  if (const NpcMoveData* r = NpcMove_GetRow(row)) {
    m->Speed = Fixed_Mul(m->SpeedFactor, r->Speed);
    m->Acceleration = Fixed_Mul(m->AccelerationFactor, r->Acceleration);
  }
}

// Does nothing if the sequence already plays; restarting it in each frame would hold it at its
// beginning.
void Loop(StrategyBlock* sb, MarineStatus* m, int type, int subtype, Fixed length) {
  if (!Playing(m, type, subtype)) Marine_PlaySequence(sb, type, subtype, length, ONE_FIXED / 16);
}

enum Gait { Stand = 0, Stroll = 1, Walk = 2, Other = 3, Sprint = 4, NoGait = -1 };

Gait GaitOf(const MarineStatus* m) {
  // Avoidance has no gait of its own, so the NPC keeps that of the state it came from.
  int32_t s = m->State == MarineState_Avoidance ? m->PreviousState : m->State;
  switch (s) {
    case 0: return Walk;
    case 1: return Stroll;
    case 2: return Sprint;
    case 5: return Other;
    case 6:
    // For these states Marine_UpdateMoveAnimation returns without touching the sequence.
    case 7: return NoGait;
    // States above 10 use the general gait. The remaining ones depend on the target: with one the
    // NPC uses the general gait, without one it walks.
    default: return s > 10 ? Other : m->Target ? Other : Walk;
  }
}

void SprintHeadDelta(StrategyBlock* sb, MarineStatus* m, bool sprintingUpright) {
  const bool wanted = sprintingUpright && !Military(m) && m->State == MarineState_Retreat &&
                      HModel_HasSequence(&m->Model, 5, 12);
  HModelDelta* d = HModel_FindDeltaSequence(&m->Model, "sprintheaddelta");
  if (!wanted) {
    if (d) HModel_RemoveNamedDelta(&m->Model, "sprintheaddelta");
    return;
  }
  // The delta is added once, is stopped when it has played through, and is set again at a later
  // decision tick. The head movement therefore comes at irregular intervals during the sprint.
  if (!d) {
    HModel_AddDeltaSequence(&m->Model, "sprintheaddelta", 5, 12, -1);
  } else if (d->Flags & DeltaFlag_Playing) {
    if (HModel_DeltaFinished(d)) d->Flags &= ~DeltaFlag_Playing;
  } else if (m->DecisionTick) {
    HModel_SetDeltaSequence(d, 5, 12, -1);
  }
}

}  // namespace

void Marine_UpdateMoveAnimation(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return;
  // Falling takes precedence over any gait, so speeds and crouching stay as they are in the air.
  if (Falling(sb, m)) return;
  Gait g = GaitOf(m);
  if (g == NoGait) return;
  const DynBlock* d = sb->DynPtr;
  const int32_t moved = Vector_Distance(&d->Position, &d->PrevPosition);
  // The gait follows the distance really covered, not the speed wanted: 2 units in a frame of 4096
  // make 32 units a second. That is below 50, so an NPC pushing against a wall stands.
  const Fixed v = FrameTime > 0 ? Fixed(int64_t(moved) * ONE_FIXED / FrameTime) : 0;
  if (v < 50) g = Stand;
  // Models without the special sequence fall back to the general one, so a missing animation is
  // not requested.
  if ((g == Stroll && !HModel_HasSequence(&m->Model, 5, 9)) || (g == Walk && !HModel_HasSequence(&m->Model, 5, 10)) ||
      (g == Sprint && !HModel_HasSequence(&m->Model, 5, 11)))
    g = Other;
  const bool crouched = InLowModule(sb);
  Fixed factor = ONE_FIXED;
  bool sprintingUpright = false;
  if (v != 0 && g != Stand) {
    // Scales the sequence to the real speed, with 625 units a second as its normal pace. At 1250
    // the factor is 0.5 and the steps take half the time.
    factor = Fixed_Div(625, v);
    switch (g) {
      case Stroll:
        if (crouched) Loop(sb, m, 6, 0, ONE_FIXED), SetMoveRow(m, 2);
        else Loop(sb, m, 5, 9, 91750), SetMoveRow(m, 0);
        break;
      case Walk:
        if (crouched) Loop(sb, m, 6, 0, ONE_FIXED), SetMoveRow(m, 2);
        else Loop(sb, m, 5, 10, 150732), SetMoveRow(m, 1);
        break;
      case Sprint:
        if (crouched) Loop(sb, m, 6, 0, ONE_FIXED), SetMoveRow(m, 2);
        else Loop(sb, m, 5, 11, 45875), SetMoveRow(m, 3), sprintingUpright = true;
        break;
      default:
        Loop(sb, m, crouched ? 6 : 5, 0, ONE_FIXED);
        SetMoveRow(m, 2);
        break;
    }
    m->Crouched = crouched ? 1 : 0;
  } else {
    Marine_StandStill(sb);
  }
  // The length is left alone during a tween. For a standing NPC the factor is still 1.0.
  if (!Tweening(m)) HModel_ScaleSequenceLength(&m->Model, factor);
  SprintHeadDelta(sb, m, sprintingUpright);
}

void Marine_StandStill(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return;
  HModel_RemoveNamedDelta(&m->Model, "sprintheaddelta");
  if (Falling(sb, m)) return;
  // Between 4095 and 12287, about 1/16 to 3/16 of a second, so that NPCs stopping together do not
  // blend in step.
  const Fixed t = (Random16() + 0x7FFF) / 8;
  if (InLowModule(sb)) {
    m->Crouched = 1;
    if (!Playing(m, 8, 0)) Marine_PlaySequence(sb, 8, 0, ONE_FIXED, t);
    return;
  }
  m->Crouched = 0;
  if (m->Suspicion && HModel_HasSequence(&m->Model, 7, 32)) {
    // The length is chosen between 4 and just under 6 seconds. It is drawn when the sequence
    // starts and kept while it plays.
    if (!Playing(m, 7, 32)) Marine_PlaySequence(sb, 7, 32, (Random_Next() & 0x7FFF) * 4 + 0x40000, t);
    return;
  }
  Marine_ChooseIdleSequence(sb);
}

void Marine_ChooseIdleSequence(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  constexpr Fixed IdleTween = ONE_FIXED / 8;
  HModelController* c = &m->Model;
  if (m->Crouched) {
    if (!Playing(m, 8, 0)) Marine_PlaySequence(sb, 8, 0, ONE_FIXED, IdleTween);
    return;
  }
  // Subtypes 6 to 8 and 21 count as idling. Subtype 0 does not, which is why the last choice below
  // checks for it separately.
  const bool idling = c->SequenceType == 7 && (c->SequenceSubtype == 21 || (c->SequenceSubtype >= 6 &&
                                                                            c->SequenceSubtype <= 8));
  if (idling && HModel_HasSequence(c, 7, 21)) {
    const bool busy = Tweening(m) || !HModel_SequenceFinished(c) || (c->Flags & HModelFlag_Looped);
    // A running idle sequence is left to play, except that the base idle (PhaseFlag 0) may be left
    // at a keyframe that carries flags. Without this exception a looped idle would not end.
    if (busy && !(c->KeyframeFlags && m->PhaseFlag == 0)) return;
    // True for 21846 of 65536 values, a chance of one third. Otherwise the base idle starts again.
    if (Random16() <= 21845) {
      int fidget = (Random_Next() & 0x10000) ? 8 : 7;
      if (!HModel_HasSequence(c, 7, fidget)) fidget = fidget == 7 ? 8 : 7;
      HModel_TweenToSequence(c, IdleTween, 7, fidget, -1, 0);
      PROVEHMODEL_FAR(c, sb);
      // A nonzero flag marks a fidget, which shuts off the keyframe exit above, so the fidget
      // plays to its end.
      m->PhaseFlag = fidget == 7 ? 1 : 2;
    } else {
      Marine_PlaySequence(sb, 7, 6, 8 * ONE_FIXED, IdleTween);
      m->PhaseFlag = 0;
    }
    return;
  }
  if (idling) return;
  // Coming out of a stroll, the NPC goes straight to the base idle and skips subtype 21.
  if (Playing(m, 5, 9)) {
    if (HModel_HasSequence(c, 7, 6))
      Marine_PlaySequence(sb, 7, 6, 8 * ONE_FIXED, IdleTween);
    else
      Marine_PlaySequence(sb, 7, 0, ONE_FIXED, IdleTween);
    return;
  }
  // Falls through the idle sequences in order of preference, down to subtype 0, which is not
  // started again if it already plays.
  if (HModel_HasSequence(c, 7, 21))
    Marine_PlaySequence(sb, 7, 21, 0x18000, IdleTween);
  else if (HModel_HasSequence(c, 7, 6))
    Marine_PlaySequence(sb, 7, 6, 8 * ONE_FIXED, IdleTween);
  else if (!Playing(m, 7, 0))
    Marine_PlaySequence(sb, 7, 0, ONE_FIXED, IdleTween);
}
