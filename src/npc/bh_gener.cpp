/*
 * Paces the making of NPCs: the shared Hive holds a population limit, a spawn rate that climbs
 * each minute and an attack-or-retreat mode, and each generator counts down to its own spawn
 * attempts from it. Level parameters must be stored before Generator_Init and Hive_InitForLevel
 * run, because the first reads the generated kind and the second copies the rest into Hive. Each
 * frame Hive_UpdateAndReport moves the mode and rate on, while Generator_Update runs a timer,
 * tests the room and the limits, draws a weighted kind and hands it to the Ozrak or marine
 * creator. Saves hold only what changes during play.
 */
#include "npc/bh_gener.h"

#include <cstdlib>
#include <cstring>

#include "engine/module.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/PVisible.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "npc/bh_marin.h"
#include "npc/bh_ozrak.h"
#include "npc/pheromone.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"
#include "win95/random.h"

HiveState Hive;

namespace {

// Status and Generator_Load both test for this type before they treat DataPtr as a
// GeneratorStatus.
constexpr int GeneratorBehaviour = 21;
constexpr Fixed Minute = 60 * ONE_FIXED;
constexpr int32_t MaxOwnRate = 25500;
constexpr int CrowdedAIModule = 5;

// What the level asked for; a level without hive data keeps these.
struct LevelHiveParameters {
  int32_t GeneratedKind = 4;
  int32_t NpcLimit = 25;
  int32_t SpawnRate = 4;
  int32_t RateIncrease = 2;
  Fixed Period = Minute;
} LevelParameters;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Null for a null block and for a block of another behaviour type, so callers can walk the whole
// active list and skip what is no generator.
GeneratorStatus* Status(StrategyBlock* sb) {
  return sb && sb->BehaviourType == GeneratorBehaviour ? static_cast<GeneratorStatus*>(sb->DataPtr) : nullptr;
}

bool NetworkGameWithoutNpcs() { return Kez.NetworkMode != 0 && !(Kez.StateFlags & NetworkGameHasNpcs); }

// 7/8 .. 9/8 of the nominal time; a nominal time too short to have a
// quarter draws no random part.
Fixed Randomised(Fixed nominal) {
  // The default period of 60 s gives a quarter of 15 s and a base of 52.5 s, so the result lies
  // from 52.5 s up to just under 67.5 s. The product is taken in 64 bits because seven times a
  // long period would overflow 32.
  const Fixed quarter = nominal / 4;
  const int64_t base = static_cast<int64_t>(nominal) * 7 / 8;
  return static_cast<Fixed>(base + (quarter > 0 ? Random_Next() % quarter : 0));
}

// A period with no quarter would divide by zero at every draw.
Fixed UsablePeriod(Fixed period) { return period / 4 > 0 ? period : Minute; }

bool IsOzrakOrMarine(const StrategyBlock* sb) { return sb->BehaviourType == 4 || sb->BehaviourType == 9; }

// The behaviour type decides which status the data pointer is cast to, so it must be tested first.
// Null when the block has no data yet or is neither Ozrak nor marine.
const StrategyBlock* CreatorOf(const StrategyBlock* sb) {
  if (!sb->DataPtr) return nullptr;
  if (sb->BehaviourType == 4) return static_cast<const OzrakStatus*>(sb->DataPtr)->Generator;
  if (sb->BehaviourType == 9) return static_cast<const MarineStatus*>(sb->DataPtr)->Generator;
  return nullptr;
}

// A network player's ghost that could see the generator's room.
bool GhostSees(const Module* module) {
  // The local view does not cover the other players in a network game, so the ghosts are searched
  // as well: one in the room itself or in a module on its visibility list is enough.
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* g = ActiveStrategyBlocks[i];
    if (g->BehaviourType != 40 || !g->DataPtr || !g->containingModule) continue;
    if (!NetGhost_IsPlayerKind(static_cast<const NetGhostData*>(g->DataPtr)->Kind)) continue;
    if (g->containingModule == module || Module_InVisibilityList(module, g->containingModule)) return true;
  }
  return false;
}

// The tests run from the room to the population. A generator without a module is refused here for
// good, as is one whose room is visible, and an AI module already holding five NPCs takes no more.
bool MayNotSpawn(StrategyBlock* sb, const GeneratorStatus* g) {
  const Module* module = sb->containingModule;
  if (!module || Module_VisibilityByte(module) != 0) return true;
  if (Kez.NetworkMode != 0 && GhostSees(module)) return true;
  if (module->AIModulePtr && Pheromone_NpcCount(module->AIModulePtr) >= CrowdedAIModule) return true;
  // A generator with its own limit is measured against its own NPCs alone; the hive's limit is not
  // consulted for it.
  if (g->Flags & GeneratorFlag_OwnLimit) return Generator_CountOwnNpcs(sb) >= g->OwnNpcLimit;
  return Npc_CountGenerated() >= Hive.NpcLimit;
}

}  // namespace

// ------------------------------------------------------------------ the hive

void Hive_SetLevelParameters(int32_t mode, int32_t npcLimit, int32_t rate, int32_t rateIncrease, Fixed period) {
  // Only stores the values. Clamping is left to Hive_InitForLevel, so a change made later has no
  // effect on the running hive.
  LevelParameters = {mode, npcLimit, rate, rateIncrease, period};
}

void Hive_InitForLevel() {
  // Clears the generator count and the Ozrak kind flags, which the loop below builds up again and
  // which would otherwise add up over restarts. It also puts the mode back to attack, the zero
  // value.
  Hive = HiveState{};
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    GeneratorStatus* g = Status(sb);
    if (!g) continue;
    sb->containingModule = FLOW(Module_FindContaining)(&g->Position, nullptr);
    if (!sb->containingModule) {
      dx_line_log(__LINE__, "bh_gener");
      dx_strf_log("Generator %.8s is in no module: it never spawns\n", sb->Name.bytes);
    }
    // Counts the generators in no module too; Generator_NextInterval multiplies the shared
    // interval by this number.
    ++Hive.GeneratorCount;
    // Replaces the 0 left by Generator_Init, so a generator that is switched on makes its first
    // attempt after about a second.
    g->SpawnTimer = ONE_FIXED;
    for (int k = 0; k < 3; ++k)
      if (g->Weights[GeneratorWeight_Ozrak0 + k] != 0) Hive.MakesOzrakKind[k] = 1;
  }
  Hive.NpcLimit = Clamp(LevelParameters.NpcLimit, 0, 255);
  Hive.SpawnRate = Clamp(LevelParameters.SpawnRate, 0, 255);
  Hive.RateIncrease = Clamp(LevelParameters.RateIncrease, 0, 255);
  Hive.Period = UsablePeriod(LevelParameters.Period);
  Hive.RateTimer = Minute;
  Hive.HiveTimer = Randomised(Hive.Period);
}

void Hive_UpdateAndReport() {
  if (NetworkGameWithoutNpcs()) return;
  Hive.HiveTimer -= FrameTime;
  if (Hive.HiveTimer <= 0) {
    Hive.Mode = Hive.Mode == HiveMode_Attack ? HiveMode_Retreat : HiveMode_Attack;
    Hive.HiveTimer = Randomised(UsablePeriod(Hive.Period));
  }
  Hive.RateTimer -= FrameTime;
  if (Hive.RateTimer <= 0) {
    // With a start of 4 and an increase of 2 the rate runs 4, 6, 8 and so on, and stops at 255. A
    // level starting at 0 with a positive increase has its generators idle for the first minute.
    Hive.SpawnRate = Clamp(Hive.SpawnRate + Hive.RateIncrease, 0, 255);
    Hive.RateTimer = Minute;
  }
}

void Hive_Save() {
  uint8_t* at = SaveBlock_Reserve(HiveSave::Size);
  if (!at) return;
  // The order of the writes is the block's layout and must match the reads in Hive_Load. Limit,
  // period and increase are left out, as they come from the level parameters.
  SaveWriter w(at, HiveSave::Size);
  w.Header(4, HiveSave::Size);
  w.I32(Hive.Mode);
  w.I32(Hive.HiveTimer);
  w.I32(Hive.RateTimer);
  w.I32(Hive.SpawnRate);
}

void Hive_Load(const uint8_t* block) {
  if (!block) return;
  SaveReader r(block, HiveSave::Size);
  if (r.I32() != 4 || r.I32() != HiveSave::Size) return;
  // Everything is read into locals first, so a block with an unknown mode leaves the hive as it
  // was.
  const int32_t mode = r.I32();
  const Fixed hiveTimer = r.I32();
  const Fixed rateTimer = r.I32();
  const int32_t rate = r.I32();
  if (mode != HiveMode_Attack && mode != HiveMode_Retreat) return;
  Hive.Mode = mode;
  Hive.HiveTimer = hiveTimer;
  Hive.RateTimer = rateTimer;
  Hive.SpawnRate = Clamp(rate, 0, 255);
}

// ------------------------------------------------------------- generators

void Generator_Init(GeneratorTemplate* levelTemplate, StrategyBlock* sb) {
  if (!sb) return;
  auto* g = levelTemplate ? static_cast<GeneratorStatus*>(AllocMem(sizeof(GeneratorStatus))) : nullptr;
  if (!g) {
    if (levelTemplate) AllocationFailed = 1;
    return;
  }
  // The whole-record copy depends on both structs having the same layout, which the header asserts
  // field by field.
  std::memcpy(g, levelTemplate, sizeof *g);
  // The walk draws modulo the total: it must be the weights' own sum and
  // never 0.
  g->TotalWeight = 0;
  for (int32_t& w : g->Weights) {
    if (w < 0) w = 0;
    g->TotalWeight += w;
  }
  // With no weights at all one kind gets weight 1 and the total becomes 1, so every draw is 0. For
  // generated kind 4 the walk then passes the empty marine weights and ends at Ozrak kind 0.
  if (g->TotalWeight == 0) {
    g->Weights[LevelParameters.GeneratedKind == 4 ? GeneratorWeight_Ozrak0 : GeneratorWeight_Marine0] = 1;
    g->TotalWeight = 1;
  }
  g->SpawnTimer = 0;
  g->RateTimer = Minute;
  g->OwnRate = Clamp(g->OwnRate, 1, MaxOwnRate);
  sb->DataPtr = g;
  // Filled in by Hive_InitForLevel, which looks the module up from the generator's position.
  sb->containingModule = nullptr;
}

GeneratorChoice Generator_ChooseKind(const GeneratorStatus* g, int32_t r) {
  static const int Order[GeneratorWeights] = {GeneratorWeight_Marine0, GeneratorWeight_Marine11, 1, 2, 3, 4, 5,
                                              6, 7, 8, 9, 10, GeneratorWeight_Ozrak0, GeneratorWeight_Ozrak0 + 1,
                                              GeneratorWeight_Ozrak0 + 2};
  // Each weight that does not cover the draw is subtracted from it. With marine 0 at 3, marine 11
  // at 2 and Ozrak 0 at 5, a draw of 4 fails against 3, becomes 1 and picks marine 11; a draw of 5
  // becomes 2, then 0, and picks Ozrak 0. A weight of 0 is never picked.
  for (int index : Order) {
    const int32_t w = g->Weights[index];
    if (r < w) {
      if (index >= GeneratorWeight_Ozrak0 && index < GeneratorWeight_Marine11)
        return {GeneratorMakes_Ozrak, index - GeneratorWeight_Ozrak0};
      return {GeneratorMakes_Marine, index == GeneratorWeight_Marine11 ? 11 : index};
    }
    r -= w;
  }
  return {GeneratorMakes_Nothing, 0};
}

Fixed Generator_NextInterval(const GeneratorStatus* g) {
  int64_t c;
  if (g->Flags & GeneratorFlag_OwnRate) {
    // An own rate of 400 per 100 minutes gives 15 s.
    c = static_cast<int64_t>(100 * Minute) / Clamp(g->OwnRate, 1, MaxOwnRate);
  } else {
    const int32_t count = Hive.GeneratorCount > 0 ? Hive.GeneratorCount : 1;
    // The hive's rate is shared, so each generator waits as many times longer as there are
    // generators: a rate of 4 with three of them gives 15 s times 3, or 45 s each.
    c = static_cast<int64_t>(Minute / (Hive.SpawnRate > 0 ? Hive.SpawnRate : 1)) * count;
  }
  const int64_t quarter = c / 4;
  int64_t t = c * 7 / 8 + (quarter > 0 ? Random_Next() % quarter : 0);
  if (t < 3 * ONE_FIXED) t = 3 * ONE_FIXED;
  if (t > 120 * ONE_FIXED) t = 120 * ONE_FIXED;
  return static_cast<Fixed>(t);
}

void Generator_Update(StrategyBlock* sb) {
  GeneratorStatus* g = Status(sb);
  // A hive rate of 0 stops the generators with a rate of their own as well.
  if (!g || NetworkGameWithoutNpcs() || Hive.SpawnRate <= 0 || !g->On) return;
  if (g->Flags & GeneratorFlag_OwnRate) {
    g->RateTimer -= FrameTime;
    if (g->RateTimer < 0) {
      g->RateTimer = Minute;
      g->OwnRate = Clamp(g->OwnRate + g->OwnRateIncrease, 1, MaxOwnRate);
    }
  }
  g->SpawnTimer -= FrameTime;
  if (g->SpawnTimer > 0) return;
  // Set again before the tests, so a refused attempt costs a whole interval instead of being
  // repeated on the next frame.
  g->SpawnTimer = Generator_NextInterval(g);
  if (MayNotSpawn(sb, g)) return;
  // The modulo relies on the total of at least 1 from Generator_Init. A remainder takes the sign
  // of its dividend, hence the absolute value.
  const GeneratorChoice choice = Generator_ChooseKind(g, std::abs(Random_Next() % g->TotalWeight));
  if (choice.Species == GeneratorMakes_Ozrak)
    Generator_CreateOzrak(sb, choice.Kind);
  else if (choice.Species == GeneratorMakes_Marine)
    Generator_CreateMarine(sb, choice.Kind);
}

void Generator_Save(StrategyBlock* sb) {
  GeneratorStatus* g = Status(sb);
  if (!g) return;
  uint8_t* at = SaveBlock_Reserve(GeneratorSave::Size);
  if (!at) return;
  SaveWriter w(at, GeneratorSave::Size);
  StrategySaveHeader_Write(w, sb, GeneratorSave::Size);
  w.I32(g->SpawnTimer);
  w.I32(g->On);
  w.I32(g->OwnRate);
  w.I32(g->RateTimer);
}

void Generator_Load(const uint8_t* block) {
  if (!block) return;
  SaveReader r(block, GeneratorSave::Size);
  GeneratorStatus* g = Status(StrategySaveHeader_Read(r, GeneratorSave::Size, GeneratorBehaviour));
  // A header that yields no generator ends the load before any field is touched.
  if (!g) return;
  g->SpawnTimer = r.I32();
  g->On = r.I32();
  // An own rate of 0 would divide the next interval by zero.
  g->OwnRate = Clamp(r.I32(), 1, MaxOwnRate);
  g->RateTimer = r.I32();
}

// ------------------------------------------------------------------ counts

void AiLimit_NoteNpcKilled() {}

void AiLimit_NotePlayerKilled() {}

int Npc_CountNearOzrakAndMarines() {
  int count = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    count += IsOzrakOrMarine(sb) && sb->DisplayPtr;
  }
  return count;
}

int Npc_CountGenerated() {
  int count = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    count += IsOzrakOrMarine(sb) && sb->Name.bytes[7] != 0;
  }
  return count;
}

int Generator_CountOwnNpcs(const StrategyBlock* generator) {
  int count = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    // Without the test for null, a null generator would match every NPC that has no creator.
    count += IsOzrakOrMarine(sb) && generator && CreatorOf(sb) == generator;
  }
  return count;
}

void Generator_ResetFirstPending() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    GeneratorStatus* g = Status(ActiveStrategyBlocks[i]);
    if (g && g->SpawnTimer > 0) {
      // Generator_Update subtracts the frame time from this 0 and tries at once, though its usual
      // tests can still refuse the spawn.
      g->SpawnTimer = 0;
      return;
    }
  }
}
