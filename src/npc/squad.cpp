/*
 * Keeps one alert record shared by the whole squad and turns it, once per frame, into marine-alert
 * pheromones, head counts and a morale change. Sightings and reported points set a short-lived
 * suspicion and then go through MarineSquad_RaiseAlert, which picks the zone and how many more
 * NPCs should respond. A corpse leaves the record alone and changes each witness directly. Slot 1
 * of a count gathers the current frame and the update moves it to slot 0, so decisions rest on a
 * complete frame.
 */
#include "npc/squad.h"

#include <cstring>

#include "engine/module.h"
#include "frontend/cheatmodes.h"
#include "kez/gameflow_services.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "npc/bh_marin.h"
#include "npc/bh_marin_senses.h"
#include "npc/npc_common.h"
#include "npc/pheromone.h"
#include "platform/frametimer.h"
#include "win95/logfile.h"

MarineSquad Squad;

namespace {

constexpr Fixed TenSeconds = 10 * ONE_FIXED;

// What the last trace line said, so that a line is written only on a change.
int32_t TracedStatus = 0;
const AIModule* TracedZone = nullptr;

void TraceIfChanged() {
  if (Squad.AlertStatus == TracedStatus && Squad.AlertZone == TracedZone) return;
  // Remembered even while tracing is off, so switching it on prints nothing until the next change.
  // A change of ResponseLevel alone writes no line.
  TracedStatus = Squad.AlertStatus;
  TracedZone = Squad.AlertZone;
  if (PlayerTraceEnabled)
    Log_Printf("AI: squad status %d zone %d outstanding %d", Squad.AlertStatus, AIModule_ToIndex(Squad.AlertZone),
               Squad.ResponseLevel);
}

int32_t Saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// rate x count x FrameTime / 65536, rounded down. The counts come back from
// a save as any int32, so the product needs 64 bits.
int64_t PerFrame(int64_t rate, int32_t count) {
  // The negative branch rounds away from zero to keep rounding down: rate 50, count -1 and
  // FrameTime 1092 give -54600, hence -1 where plain division would give 0.
  const int64_t p = rate * count * FrameTime;
  return p >= 0 ? p / ONE_FIXED : -((-p + ONE_FIXED - 1) / ONE_FIXED);
}

MarineStatus* HumanStatus(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 9 ? static_cast<MarineStatus*>(sb->DataPtr) : nullptr;
}

}  // namespace

void MarineSquad_InitForLevel() {
  Squad = MarineSquad{};
  // Matches the cleared record, so an alert left from the last level causes no trace line at the
  // next update.
  TracedStatus = 0;
  TracedZone = nullptr;
}

void MarineSquad_RaiseAlert(int level, AIModule* module, int setStatus) {
  if (setStatus) Squad.AlertStatus = setStatus;
  // An equal level passes, so a newer alert of the same priority moves the zone.
  if (level < Squad.AlertPriority) {
    TraceIfChanged();
    return;
  }
  if (level >= Squad.AlertStatus) Squad.AlertStatus = level;
  Squad.AlertPriority = level;
  Squad.AlertZone = module;
  // The status decides, not the level: a level 2 alert under status 3 still wants 5. From quiet,
  // level 2 with one NPC responding last frame asks for 3 - 1 = 2 more. With enough responders the
  // old ResponseLevel stays.
  const int32_t needed = Squad.AlertStatus == 2 ? 3 : Squad.AlertStatus == 3 ? 5 : 1;
  if (Squad.Responding[0] < needed) Squad.ResponseLevel = needed - Squad.Responding[0];
  TraceIfChanged();
}

void MarineSquad_UpdateAndReport() {
  if (Squad.AlertZone) AddMarineAlertPheromones(Squad.AlertZone);
  if (Squad.Suspicion > 0) {
    Squad.Suspicion -= FrameTime;
    if (Squad.Suspicion < 0) Squad.Suspicion = 0;
  }
  // Must run before the morale sum, which reads the finished counts in slot 0.
  for (int32_t* count : {Squad.Responding, Squad.Unpanicked, Squad.Panicked, Squad.Burning}) {
    count[0] = count[1];
    count[1] = 0;
  }
  Squad.MoraleChange[0] = Squad.MoraleChange[1];
  if (ActiveCheatMode == 3) {
    Squad.MoraleChange[1] = -100000000;
  } else {
    // With FrameTime 1092, four unpanicked and one panicked give 3 - 16 = -13.
    Squad.MoraleChange[1] = Saturate(PerFrame(50, Squad.Unpanicked[0]) - PerFrame(3000, Squad.Burning[0]) -
                                     PerFrame(1000, Squad.Panicked[0]));
  }
  TraceIfChanged();
}

void MarineSquad_AlertAtPoint(int level, const Vector* point) {
  if (!point) return;
  // Suspicion is still full only until an update with time passing lowers it, so of several
  // reports in one frame the first keeps its point; each can still raise the alert.
  if (Squad.Suspicion != ONE_FIXED) {
    Squad.Suspicion = ONE_FIXED;
    Squad.SuspectPoint = *point;
  }
  if (Module* m = FLOW(Module_FindContaining)(point, ViewerModule)) MarineSquad_RaiseAlert(level, m->AIModulePtr);
}

void MarineSquad_NoticeTarget(StrategyBlock* npc, StrategyBlock* candidate) {
  MarineStatus* m = npc && (npc->BehaviourType == 9 || npc->BehaviourType == 10)
                        ? static_cast<MarineStatus*>(npc->DataPtr)
                        : nullptr;
  if (!m || !candidate || !Marine_LookForTarget(npc, candidate)) return;
  m->SavedSuspicion = m->Suspicion;
  m->Target = candidate;
  std::memcpy(&m->TargetName, &candidate->Name, sizeof m->TargetName);
  m->Suspicion = 1;  // the smallest value: aware of the target
  // A candidate without a position is still taken as target, but the squad hears nothing.
  if (!candidate->DynPtr) return;
  const Vector at = candidate->DynPtr->Position;
  if (Squad.Suspicion != ONE_FIXED) {
    Squad.Suspicion = ONE_FIXED;
    Squad.SuspectPoint = at;
  }
  if (Module* where = FLOW(Module_FindContaining)(&at, candidate->containingModule))
    MarineSquad_RaiseAlert(2, where->AIModulePtr);
}

// No distance limit: whoever sees the body, however far, becomes suspicious.
void MarineSquad_NoticeCorpse(StrategyBlock* corpse) {
  if (!corpse || !corpse->DynPtr) return;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    MarineStatus* m = HumanStatus(sb);
    if (!m || m->Target || !m->DecisionTick) continue;
    // Suspicion passed on by the squad gives way to the corpse, the NPC's own does not. Clearing
    // SuspicionFromSquad below thus makes a second corpse leave this one in place.
    if (m->Suspicion != 0 && !m->SuspicionFromSquad) continue;
    if (!Npc_TargetVisible(sb, corpse)) continue;
    m->Suspicion = TenSeconds;
    m->SuspectPoint = corpse->DynPtr->Position;
    m->SavedSuspicion = 0;
    m->SuspicionFromSquad = 0;
  }
}

void MarineSquad_Save() {
  uint8_t* at = SaveBlock_Reserve(SquadSave::Size);
  if (!at) return;
  SaveWriter w(at, SquadSave::Size);
  w.Header(11, SquadSave::Size);
  w.I32(Squad.AlertStatus);
  w.I32(Squad.ResponseLevel);
  w.I32(Squad.AlertPriority);
  w.I32(Squad.Suspicion);
  w.Vec(Squad.SuspectPoint);
  // The order must match MarineSquad_Load and the SquadSave offsets: these five pairs fill bytes
  // 36 to 75.
  for (const int32_t* pair : {Squad.Responding, Squad.Unpanicked, Squad.Panicked, Squad.Burning, Squad.MoraleChange}) {
    w.I32(pair[0]);
    w.I32(pair[1]);
  }
  w.I32(AIModule_ToIndex(Squad.AlertZone));
}

void MarineSquad_Load(const uint8_t* block) {
  if (!block) return;
  SaveReader r(block, SquadSave::Size);
  // The id is read before the size, and a mismatch returns before Squad is touched.
  if (r.I32() != 11 || r.I32() != SquadSave::Size) return;
  Squad.AlertStatus = r.I32();
  Squad.ResponseLevel = r.I32();
  Squad.AlertPriority = r.I32();
  Squad.Suspicion = r.I32();
  Squad.SuspectPoint = r.Vec();
  for (int32_t* pair : {Squad.Responding, Squad.Unpanicked, Squad.Panicked, Squad.Burning, Squad.MoraleChange}) {
    pair[0] = r.I32();
    pair[1] = r.I32();
  }
  // An index outside the level's AI modules gives no zone.
  Squad.AlertZone = AIModule_FromIndex(r.I32());
}
