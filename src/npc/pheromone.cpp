/*
 * Keeps number fields over the AI modules that spread from neighbour to neighbour: a trail of the
 * player, two fields that fade, and a count of NPCs. Each spreading field has two buffers: the
 * getters read [0], while deposits and stamps go to [1]. UpdatePheromoneSystem spreads, decays,
 * stamps and then swaps the pairs, so a deposit becomes visible at the next update.
 * InitPheromoneSystem must run once NumAIModules is set; while any buffer is missing, updates and
 * deposits do nothing and the getters return their defaults.
 */
#include "npc/pheromone.h"

#include "engine/dblocks.h"
#include "engine/module.h"
#include "frontend/console_game.h"
#include "kez/PVisible.h"
#include "kez/gameflow.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "npc/bh_ais.h"
#include "platform/debugtext.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"
#include "win95/mem.h"

PheromoneBuffers Pheromones;

namespace {

constexpr uint32_t SourceStrength = 3;
// Above the initial fill of 1, so even a neighbour's first share, 3 - 1 = 2, stands out from
// unvisited modules.
constexpr uint32_t FirstTrailStamp = 3;
constexpr int DebugFlag_PlayerModule = 0x8;

// The AI module of the last "AI:" line.
const AIModule* TracedModule;

// All seven buffers are needed, since a failed set-up can leave some allocated and others null.
bool Ready() {
  const PheromoneBuffers& p = Pheromones;
  return p.PlayerTrail[0] && p.PlayerTrail[1] && p.OzrakReadable[0] && p.OzrakReadable[1] && p.MarineAlert[0] &&
         p.MarineAlert[1] && p.NpcCount;
}

// The array slot of an AI module, or -1 when there is none to touch.
int Slot(const AIModule* ai) {
  // An index equal to NumAIModules is accepted because the arrays have one slot more than that.
  if (!ai || !Ready() || ai->Index < 0 || ai->Index > NumAIModules) return -1;
  return ai->Index;
}

// Takes the higher of the neighbour's read value less one.
void Spread(uint32_t& write, uint32_t read) {
  // A read value of 5 lifts 2 to 4 and leaves 4 as it is. Read is at least 1 when it is the
  // greater, so the subtraction can't wrap.
  if (read > write) write = read - 1;
}

void Decay(uint32_t& value) {
  // The values are unsigned: taking one from 0 would wrap to the maximum.
  if (value) --value;
}

void StampGhosts() {
  if (!Kez.NetworkMode || !(Kez.StateFlags & NetworkGameHasNpcs)) return;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->BehaviourType != 40 || !sb->containingModule) continue;
    const auto* ghost = static_cast<const NetGhostData*>(sb->DataPtr);
    if (!ghost || (ghost->Kind != GhostKind_Marine && ghost->Kind != GhostKind_Vorrak)) continue;
    const int s = Slot(sb->containingModule->AIModulePtr);
    if (s < 0) continue;
    // Same stamp as the local player's in this update, so neither trail outranks the other.
    Pheromones.PlayerTrail[1][s] = Pheromones.TrailStamp;
    Pheromones.OzrakReadable[1][s] += SourceStrength;
  }
}

void StampPlayer() {
  if (!PlayerDisplayBlock) return;
  ViewerModule = Module_FindContaining(&PlayerDisplayBlock->Position, ViewerModule);
  if (!ViewerModule) return;
  const AIModule* ai = ViewerModule->AIModulePtr;
  // ViewerModule is refreshed even for a dead player; only the trail needs a living one.
  if (PlayerStatusPtr && (PlayerStatusPtr->Status & PlayerStatus_Alive)) {
    const int s = Slot(ai);
    if (s >= 0) {
      Pheromones.PlayerTrail[1][s] = Pheromones.TrailStamp;
      if (PlayerTraceEnabled && ai != TracedModule)
        Log_Printf("AI: player in AI module %d trail %u", ai->Index, Pheromones.TrailStamp);
      // Remembered even with tracing off, so a log line appears only on a change of module.
      TracedModule = ai;
    }
  }
  if (ViewerModule->NameText && (DebugFlags & DebugFlag_PlayerModule)) {
    DebugText_Print("Player Module: %d '%s'\n", ViewerModule->Index, ViewerModule->NameText);
    DebugText_Print("Player Module Coords: %d %d %d\n", ViewerModule->WorldPosition.x, ViewerModule->WorldPosition.y,
                    ViewerModule->WorldPosition.z);
  }
}

template <typename T>
T* Take(size_t count) {
  return static_cast<T*>(AllocMem(count * sizeof(T)));
}

}  // namespace

void InitPheromoneSystem() {
  // Frees the buffers of an earlier set-up, so this can be called again without leaking them.
  CleanUpPheromoneSystem();
  // One slot more than there are modules, matching the inclusive bounds in Slot and
  // CountNpcsPerAIModule.
  const size_t n = size_t(NumAIModules > 0 ? NumAIModules : 0) + 1;
  PheromoneBuffers& p = Pheromones;
  // The two trail buffers must stay first: the fill below gives 1 to entries 0 and 1 and 0 to the
  // rest.
  uint32_t** fields[6] = {&p.PlayerTrail[0], &p.PlayerTrail[1], &p.OzrakReadable[0],
                          &p.OzrakReadable[1], &p.MarineAlert[0], &p.MarineAlert[1]};
  for (int f = 0; f < 6; ++f) {
    if (!(*fields[f] = Take<uint32_t>(n))) {
      // Buffers already taken stay allocated until the next clean-up; the null ones keep Ready
      // false.
      AllocationFailed = 1;
      return;
    }
    for (size_t i = 0; i < n; ++i) (*fields[f])[i] = f < 2 ? 1 : 0;
  }
  if (!(p.NpcCount = Take<uint8_t>(n))) {
    AllocationFailed = 1;
    return;
  }
  for (size_t i = 0; i < n; ++i) p.NpcCount[i] = 0;
  p.TrailStamp = FirstTrailStamp;
  ViewerModule = nullptr;
  TracedModule = nullptr;
}

// The pointers are nulled so that Ready fails afterwards and no block is freed twice.
void CleanUpPheromoneSystem() {
  PheromoneBuffers& p = Pheromones;
  for (uint32_t** a : {&p.PlayerTrail[0], &p.PlayerTrail[1], &p.OzrakReadable[0], &p.OzrakReadable[1],
                       &p.MarineAlert[0], &p.MarineAlert[1]}) {
    FreeMem(*a);
    *a = nullptr;
  }
  FreeMem(p.NpcCount);
  p.NpcCount = nullptr;
}

void UpdatePheromoneSystem() {
  // After a failed set-up the fields are missing: nothing to spread.
  if (!Ready()) return;
  PheromoneBuffers& p = Pheromones;
  uint32_t *trailRead = p.PlayerTrail[0], *trail = p.PlayerTrail[1];
  uint32_t *scentRead = p.OzrakReadable[0], *scent = p.OzrakReadable[1];
  uint32_t *alertRead = p.MarineAlert[0], *alert = p.MarineAlert[1];
  // Neighbours are read from the read buffers only, so the order of the modules doesn't affect the
  // result.
  for (int i = 0; i < NumAIModules; ++i) {
    AIModule* ai = &AIModules[i];
    if (!AIModule_IsValid(ai)) continue;
    // A closed door keeps the fields out, but what is inside still decays.
    if (ai->Adjacency && AIModule_IsPassable(ai))
      for (AIModule** adjacent = ai->Adjacency; *adjacent; ++adjacent) {
        const int n = (*adjacent)->Index;
        if (n < 0 || n > NumAIModules) continue;
        Spread(trail[i], trailRead[n]);
        Spread(scent[i], scentRead[n]);
        // The alert also has to be able to pass from the neighbour into this module; that is
        // checked only when the value would rise.
        if (alertRead[n] > alert[i] && AIModule_CanPass(*adjacent, ai, 0)) alert[i] = alertRead[n] - 1;
      }
    // Decay follows the spread, so a neighbour's 5 arrives as 4 and ends as 3. The trail isn't
    // decayed: it ages because new stamps keep growing.
    Decay(scent[i]);
    Decay(alert[i]);
  }
  // Stamping comes after spread and decay, so this update's sources keep their full value.
  StampGhosts();
  StampPlayer();
  // Raised only after both stamping calls, so that they share one value.
  ++p.TrailStamp;
  // What was just written becomes readable, and the old read buffer is the next one to be written.
  std::swap(p.PlayerTrail[0], p.PlayerTrail[1]);
  std::swap(p.OzrakReadable[0], p.OzrakReadable[1]);
  std::swap(p.MarineAlert[0], p.MarineAlert[1]);
}

// Recounts from zero into a single buffer, so the result is readable at once, without a swap.
void CountNpcsPerAIModule() {
  if (!Ready()) return;
  for (int i = 0; i <= NumAIModules; ++i) Pheromones.NpcCount[i] = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if ((sb->BehaviourType != 4 && sb->BehaviourType != 9) || !sb->containingModule) continue;
    const int s = Slot(sb->containingModule->AIModulePtr);
    if (s >= 0) ++Pheromones.NpcCount[s];  // a byte: 256 of them count 0
  }
}

void AddOzrakReadablePheromones(AIModule* module) {
  const int s = Slot(module);
  // Deposits add up. They decay once before they can be read: 3 in an empty slot reads as 2 if
  // nothing spreads in.
  if (s >= 0) Pheromones.OzrakReadable[1][s] += SourceStrength;
}

void AddMarineAlertPheromones(AIModule* module) {
  const int s = Slot(module);
  if (s >= 0) Pheromones.MarineAlert[1][s] += SourceStrength;
}

uint32_t Pheromone_PlayerTrail(const AIModule* module) {
  const int s = Slot(module);
  // The default 1 equals the initial fill, so an unknown module looks like an unvisited one.
  return s >= 0 ? Pheromones.PlayerTrail[0][s] : 1;
}

uint32_t Pheromone_OzrakReadable(const AIModule* module) {
  const int s = Slot(module);
  return s >= 0 ? Pheromones.OzrakReadable[0][s] : 0;
}

uint32_t Pheromone_MarineAlert(const AIModule* module) {
  const int s = Slot(module);
  return s >= 0 ? Pheromones.MarineAlert[0][s] : 0;
}

uint8_t Pheromone_NpcCount(const AIModule* module) {
  const int s = Slot(module);
  return s >= 0 ? Pheromones.NpcCount[s] : 0;
}
