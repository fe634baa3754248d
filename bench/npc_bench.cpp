// The NPC services' per-frame work. The pheromone step (the update and the
// count of NPCs per AI module) with 100 NPCs among 1000 objects, on the
// kit's hive and on a 20 x 20 grid of rooms: at most 20 microseconds a
// frame (the temple's whole game frame takes about 50). The sight test of
// 100 NPCs at the player, 8 near ones casting rays and 92 far ones reading
// module lists: at most 200 microseconds. Building the grid's far
// positions is reported, not held to a target (once per level).
// Near routing: a route search across the grid to a target one step past
// the depth limit, at most 2 microseconds at depth 4 and 5 at depth 7;
// steering across a hive corridor's floor toward the next (four openness
// rays), at most 20 microseconds; and a frame of 100 walkers on the hive,
// each routing, steering, looking at the ground ahead and testing its
// contacts, at most 2 milliseconds (12% of a 60 Hz frame; the eight near
// Ozraks and marines the near limit allows take about a twelfth of it).
// Waypoint steering in the hive's lair (9 waypoints, the NPC touching 2):
// at most 5 microseconds a call, 0.5 milliseconds for 100 NPCs. A hundred
// far NPCs hopping in one frame (the trail choice and the relocation): at
// most 200 microseconds (each hops every 1.5 to 2 seconds, so a real frame
// holds a few).
// The airlock's wind over 200 loose objects in the hangar, both hatches
// open, and the queen's own update there among 200 loose objects: at most
// 100 microseconds a frame together.
// Ten powered-up Mekraxes aiming at the player with both guns and three
// sights: at most 0.3 milliseconds a frame.
// The hive's frame: its upkeep, 20 generators among 1000 objects (none
// due) and 10 near clutchers running at the player: at most 30
// microseconds. A spawn frame, where one generator counts the hive's
// generated NPCs and another its own (each walk of the 1000), at most 20
// microseconds more.
// A frame of 100 Ozraks (8 near, 92 far, every one on a think tick) among
// 1000 objects with nothing to hunt, the target search's worst case: at
// most 100 microseconds (their state machines not counted).
// Eight near humans (rifle, auto gun, minigun and shotgun, two of each)
// firing at the player as it strafes across the arena, their aim's
// elevation followed, none dying of a neighbour's stray round: at most 100
// microseconds a frame.
// Eight near and 22 far humans looking for a target among 200 objects and
// listening to 120 playing sounds, a cloaked Vorrak player before them, and
// the squad's upkeep: at most 150 microseconds a frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "chunkfile/chunk_registry.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "engine/support/shape_builder.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/blockgrid.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/player.h"
#include "kez/damage.h"
#include "kez/strategy.h"
#include "kez/win95/modulesetup.h"
#include "npc/bh_vorr.h"
#include "kit_hive_layout.h"
#include "kit_temple_stage.h"
#include "npc/bh_ais.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_clutch.h"
#include "npc/bh_far.h"
#include "npc/bh_mekr.h"
#include "npc/bh_gener.h"
#include "npc/bh_marin.h"
#include "npc/bh_marin_senses.h"
#include "npc/squad.h"
#include "kez/gamesound.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_queen.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/levelnames.h"
#include "npc/marine_weapons.h"
#include "npc/support/npc_objects.h"
#include "npc/support/npc_walker.h"
#include "npc/npc_common.h"
#include "npc/pheromone.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"
#include "platform/frametimer.h"
#include "win95/random.h"

namespace fs = std::filesystem;

namespace {

constexpr int Objects = 1000, Npcs = 100, NearNpcs = 8;
constexpr int GridSide = 20, RoomStep = 6000;

// A 20 x 20 grid of box rooms, each its own AI module next to its four
// neighbours and seeing them; the current module map.
struct Grid {
  std::unique_ptr<engine_test::TestShape> shape = engine_test::BoxRoom(2000, 3000, 2000);
  std::vector<Module> modules = std::vector<Module>(GridSide * GridSide);
  std::vector<MapBlock> maps = std::vector<MapBlock>(GridSide * GridSide);
  std::vector<std::vector<VModuleEntry>> seen = std::vector<std::vector<VModuleEntry>>(GridSide * GridSide);
  std::vector<Module*> list;
  std::vector<AIModule> ai = std::vector<AIModule>(GridSide * GridSide + 1);
  std::vector<std::vector<Module*>> members = std::vector<std::vector<Module*>>(GridSide * GridSide);
  std::vector<std::vector<AIModule*>> adjacency = std::vector<std::vector<AIModule*>>(GridSide * GridSide);
  ModuleMapHeader header{};
  ModuleMapHeader* headers[2]{};

  Grid() {
    InitialiseDisplayBlocks();
    const int slot = shape->PlaceInShapeList();
    const int n = GridSide * GridSide;
    FarLocsTable = static_cast<EntryPointArray*>(AllocMem(size_t(n + 1) * sizeof(EntryPointArray)));
    FarLocsCount = n + 1;
    FarLocsTable[0] = {0, nullptr};
    for (int k = 0; k < n; ++k) {
      Module& m = modules[size_t(k)];
      m.WorldPosition = {(k / GridSide) * RoomStep, 0, (k % GridSide) * RoomStep};
      m.MinX = m.MinZ = -2000, m.MaxX = m.MaxZ = 2000, m.MinY = -3000, m.MaxY = 0;
      maps[size_t(k)].ShapeIndex = slot;
      m.Map = &maps[size_t(k)];
      list.push_back(&m);
    }
    list.push_back(nullptr);
    for (int k = 0; k < n; ++k) {
      const int i = k / GridSide, j = k % GridSide;
      std::vector<int> next;
      if (i > 0) next.push_back(k - GridSide);
      if (i + 1 < GridSide) next.push_back(k + GridSide);
      if (j > 0) next.push_back(k - 1);
      if (j + 1 < GridSide) next.push_back(k + 1);
      AIModule& a = ai[size_t(k + 1)];
      a.Index = k + 1;
      a.Position = modules[size_t(k)].WorldPosition;
      members[size_t(k)] = {&modules[size_t(k)], nullptr};
      a.Modules = members[size_t(k)].data();
      modules[size_t(k)].AIModulePtr = &a;
      auto* entries = static_cast<AIModuleEntry*>(AllocMem(next.size() * sizeof(AIModuleEntry)));
      for (size_t e = 0; e < next.size(); ++e) {
        adjacency[size_t(k)].push_back(&ai[size_t(next[e] + 1)]);
        VModuleEntry v{};
        v.Mod = &modules[size_t(next[e])];
        seen[size_t(k)].push_back(v);
        const Vector& q = modules[size_t(next[e])].WorldPosition;
        entries[e] = {{(q.x - a.Position.x) / 2, -1000, (q.z - a.Position.z) / 2}, next[e] + 1, 0};
      }
      adjacency[size_t(k)].push_back(nullptr);
      a.Adjacency = adjacency[size_t(k)].data();
      FarLocsTable[k + 1] = {int32_t(next.size()), entries};
      VModuleEntry end{};
      end.Type = VModuleEntry_End;
      seen[size_t(k)].push_back(end);
      modules[size_t(k)].VisibilityList = seen[size_t(k)].data();
    }
    AIModules = ai.data();
    NumAIModules = n + 1;
    header = {nullptr, list.data()};
    headers[0] = &header;
    ModuleMapHeaders = headers;
    CurrentModuleMap = 0;
    LinkModuleVisibilityLists();
    GetModuleVisArrays();
    NearAi_InitRouteQueue();
  }
  ~Grid() {
    KillFarModuleLocs();
    DeallocateModuleVisArrays();
    ModuleMapHeaders = nullptr;
    AIModules = nullptr;
    NumAIModules = 0;
  }
};

// The kit's level (the hive unless another is named) through the real
// loader, its map current; KitTemple_Unload takes it away.
const char* CurrentKitLevel = "hive";
bool LoadHive() {
  static const bool made = [] {
    static fs::path dir = fs::temp_directory_path() / ("kez_npc_bench_" + std::to_string(getpid()));
    kez_bench::RemoveAtExit(dir);
    const std::string make = std::string(KEZ_KEZDATA_EXE) + " make " + dir.string() + " >/dev/null";
    if (std::system(make.c_str()) != 0) return false;
    RegisterAllChunkCreators();
    InitGameDirectories("nightspire", dir.c_str());
    return true;
  }();
  KitTemple_ResetWorld();
  if (!made || !KitLevel_Load(CurrentKitLevel)) return false;
  LinkModuleVisibilityLists();
  GetModuleVisArrays();
  return true;
}

// 1000 objects spread over the map's modules, the first 100 of them Ozraks
// and marines, the last the player (alive) in the first module; the first
// NearNpcs NPCs and the player have display blocks.
struct Population {
  std::vector<StrategyBlock> blocks = std::vector<StrategyBlock>(Objects);
  std::vector<DynBlock> dyns = std::vector<DynBlock>(Objects);
  PlayerStatus status{};

  Population() {
    std::vector<Module*> rooms;
    for (Module** m = CurrentModuleList(); m && *m; ++m)
      if ((*m)->AIModulePtr) rooms.push_back(*m);
    uint32_t seed = 77;
    NumActiveStrategyBlocks = 0;
    for (int i = 0; i < Objects; ++i) {
      seed = seed * 1103515245u + 12345u;
      StrategyBlock& sb = blocks[size_t(i)];
      const bool player = i == Objects - 1;
      sb.BehaviourType = player ? 1 : i < Npcs ? (i % 2 ? 9 : 4) : 39;
      // The near NPCs and the player share the first room.
      Module* room = player || i < NearNpcs ? rooms[0] : rooms[(seed >> 8) % rooms.size()];
      dyns[size_t(i)].Position = {room->WorldPosition.x + int32_t(seed % 1000) - 500, -100,
                                  room->WorldPosition.z + int32_t((seed >> 4) % 1000) - 500};
      dyns[size_t(i)].Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
      sb.DynPtr = &dyns[size_t(i)];
      sb.containingModule = room;
      if (player || i < NearNpcs) {
        DisplayBlock& d = *DisplayBlock_Alloc();
        d.Position = dyns[size_t(i)].Position;
        d.Orientation = dyns[size_t(i)].Orientation;
        d.Strategy = &sb;
        d.ShapeIndex = -1;
        d.Radius = 500;
        d.MaxX = d.MaxY = d.MaxZ = 500;
        d.MinX = d.MinY = d.MinZ = -500;
        sb.DisplayPtr = &d;
      }
      ActiveStrategyBlocks[NumActiveStrategyBlocks++] = &sb;
    }
    status.Status = PlayerStatus_Alive;
    blocks.back().DataPtr = &status;
    PlayerStatusPtr = &status;
    PlayerDisplayBlock = blocks.back().DisplayPtr;
    ViewerModule = nullptr;
  }
  ~Population() {
    NumActiveStrategyBlocks = 0;
    PlayerStatusPtr = nullptr;
    PlayerDisplayBlock = nullptr;
    ViewerModule = nullptr;
  }
};

void PheromoneFrames(benchmark::State& state) {
  InitPheromoneSystem();
  Population people;
  for (auto _ : state) {
    UpdatePheromoneSystem();
    CountNpcsPerAIModule();
    for (int i = 0; i < Npcs; i += 2) AddOzrakReadablePheromones(people.blocks[size_t(i)].containingModule->AIModulePtr);
  }
  state.counters["ai_modules"] = NumAIModules - 1;
  CleanUpPheromoneSystem();
}

void BM_PheromoneStepHive(benchmark::State& state) {
  if (!LoadHive()) {
    state.SkipWithError("the kit's hive could not be made");
    return;
  }
  PheromoneFrames(state);
  KillFarModuleLocs();
  DeallocateModuleVisArrays();
  KitTemple_Unload();
}
BENCHMARK(BM_PheromoneStepHive)->Unit(benchmark::kMicrosecond);

void BM_PheromoneStepGrid(benchmark::State& state) {
  Grid grid;
  PheromoneFrames(state);
}
BENCHMARK(BM_PheromoneStepGrid)->Unit(benchmark::kMicrosecond);

// inPass: the looks made during a behaviour pass, whose display-block grid
// names the blocks near each ray.
void SightOfAHundredNpcs(benchmark::State& state, bool inPass) {
  Grid grid;
  Population people;
  StrategyBlock* player = &people.blocks.back();
  // The rays meet the player's body and the walls of the room all the near
  // ones share.
  auto body = engine_test::BoxRoom(300, 1800, 300);
  DisplayBlock* room = DisplayBlock_Alloc();
  room->ShapeIndex = grid.maps[0].ShapeIndex;
  room->ShapeHeader = grid.shape->header();
  room->Position = grid.modules[0].WorldPosition;
  room->Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
  room->Radius = grid.shape->header()->Radius;
  room->OwnerModule = &grid.modules[0];
  player->DisplayPtr->ShapeIndex = body->PlaceInShapeList();
  player->DisplayPtr->ShapeHeader = body->header();
  player->DisplayPtr->Radius = body->header()->Radius;
  player->DisplayPtr->Position.y = 0;
  int seen = 0;
  if (inPass) BlockGrid_Begin();
  for (auto _ : state) {
    seen = 0;
    for (int i = 0; i < Npcs; ++i) seen += Npc_TargetVisible(&people.blocks[size_t(i)], player);
    benchmark::DoNotOptimize(seen);
  }
  if (inPass) BlockGrid_End();
  state.counters["seen"] = seen;
}

void BM_SightOfAHundredNpcs(benchmark::State& state) { SightOfAHundredNpcs(state, false); }
BENCHMARK(BM_SightOfAHundredNpcs)->Unit(benchmark::kMicrosecond);

void BM_SightOfAHundredNpcsInAPass(benchmark::State& state) { SightOfAHundredNpcs(state, true); }
BENCHMARK(BM_SightOfAHundredNpcsInAPass)->Unit(benchmark::kMicrosecond);

void BM_HundredOzraksSearching(benchmark::State& state) {
  Grid grid;
  InitPheromoneSystem();
  Population people;
  // An Ozrak player is nobody's quarry: every search scans all 1000 and
  // falls back on the scent.
  const int32_t species = Kez.PlayerSpecies;
  Kez.PlayerSpecies = 2;
  std::vector<OzrakStatus> ozraks(Npcs);
  for (int i = 0; i < Npcs; ++i) {
    OzrakStatus& o = ozraks[size_t(i)];
    o.State = OzrakState_Hunting;
    o.BurnSound = o.Voice = -1;
    people.blocks[size_t(i)].BehaviourType = 4;
    people.blocks[size_t(i)].DataPtr = &o;
  }
  int searched = 0;
  for (auto _ : state) {
    for (int i = 0; i < Npcs; ++i) {
      ozraks[size_t(i)].ThinkTimer = 0;
      Ozrak_Update(&people.blocks[size_t(i)]);
    }
  }
  for (const OzrakStatus& o : ozraks) searched += o.ThinkFlag && !o.Target;
  state.counters["searched"] = searched;
  if (searched != Npcs) state.SkipWithError("not every Ozrak searched");
  for (int i = 0; i < Npcs; ++i) people.blocks[size_t(i)].DataPtr = nullptr;
  Kez.PlayerSpecies = species;
  CleanUpPheromoneSystem();
}
BENCHMARK(BM_HundredOzraksSearching)->Unit(benchmark::kMicrosecond);

// Arg 0: no generator due; 1: two due, both at their limits (the hive's
// 0, the other's own 0), so each counts the 1000 and makes nothing.
void BM_HiveFrame(benchmark::State& state) {
  constexpr int Generators = 20, Clutchers = 10;
  Grid grid;
  InitPheromoneSystem();
  Population people;
  std::vector<GeneratorStatus> generators(Generators);
  std::vector<ClutcherStatus> clutchers(Clutchers);
  std::vector<DisplayBlock*> shown;
  Hive_SetLevelParameters(4, 0, 4, 2, 60 * ONE_FIXED);
  Hive_InitForLevel();
  Hive.SpawnRate = 4;
  Hive.GeneratorCount = Generators;
  for (int i = 0; i < Generators; ++i) {
    GeneratorStatus& g = generators[size_t(i)];
    g.Weights[GeneratorWeight_Ozrak0] = g.TotalWeight = 1;
    g.On = 1;
    g.OwnRate = 100;
    g.RateTimer = 60 * ONE_FIXED;
    g.SpawnTimer = 30 * ONE_FIXED;
    if (i == 1) g.Flags = GeneratorFlag_OwnLimit;
    StrategyBlock& sb = people.blocks[size_t(Npcs + i)];
    sb.BehaviourType = 21;
    sb.DataPtr = &g;
  }
  for (int i = 0; i < Clutchers; ++i) {
    ClutcherStatus& c = clutchers[size_t(i)];
    c.State = ClutcherState_RunAtTarget;
    c.RunningSound = c.BurningSound = -1;
    StrategyBlock& sb = people.blocks[size_t(Npcs + Generators + i)];
    sb.BehaviourType = 6;
    sb.DataPtr = &c;
    sb.containingModule = people.blocks.back().containingModule;
    sb.DynPtr->Position = {people.blocks.back().DynPtr->Position.x + 6000 + 100 * i, -100,
                           people.blocks.back().DynPtr->Position.z};
    sb.DynPtr->Flags |= DynFlag_OnGround;
    DisplayBlock& d = *DisplayBlock_Alloc();
    d.Position = sb.DynPtr->Position;
    d.Orientation = sb.DynPtr->Orientation;
    d.Strategy = &sb;
    d.ShapeIndex = -1;
    sb.DisplayPtr = &d;
    shown.push_back(&d);
  }
  const bool spawn = state.range(0) != 0;
  for (auto _ : state) {
    if (spawn) generators[0].SpawnTimer = generators[1].SpawnTimer = 0;
    Hive_UpdateAndReport();
    for (int i = 0; i < Generators; ++i) Generator_Update(&people.blocks[size_t(Npcs + i)]);
    for (int i = 0; i < Clutchers; ++i) Clutcher_Update(&people.blocks[size_t(Npcs + Generators + i)]);
  }
  int running = 0;
  for (const ClutcherStatus& c : clutchers) running += c.State == ClutcherState_RunAtTarget;
  state.counters["running"] = running;
  for (int i = 0; i < Npcs + Generators + Clutchers; ++i) {
    people.blocks[size_t(i)].DataPtr = nullptr;
    people.blocks[size_t(i)].DisplayPtr = nullptr;
  }
  for (DisplayBlock* d : shown) DisplayBlock_Free(d);
  CleanUpPheromoneSystem();
}
BENCHMARK(BM_HiveFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FarPositionsOfTheGrid(benchmark::State& state) {
  Grid grid;
  for (auto _ : state) {
    InitFarModuleLocs();
    benchmark::DoNotOptimize(FarModuleLocs);
  }
  int positions = 0;
  for (int a = 1; a < NumAIModules; ++a) positions += FarModuleLocs[a].Count;
  state.counters["positions"] = positions;
}
BENCHMARK(BM_FarPositionsOfTheGrid)->Unit(benchmark::kMicrosecond);

// From the middle of the grid to a room depth + 1 steps along a row: the
// last layer the search looks at.
void BM_RouteAcrossTheGrid(benchmark::State& state) {
  Grid grid;
  const int depth = int(state.range(0));
  const int middle = GridSide / 2;
  AIModule* start = &grid.ai[size_t(1 + middle * GridSide + middle)];
  AIModule* target = &grid.ai[size_t(1 + middle * GridSide + middle - (depth + 1))];
  AIModule* step = nullptr;
  for (auto _ : state) {
    step = NearAi_RouteToward(start, target, depth, 0, 0);
    benchmark::DoNotOptimize(step);
  }
  if (step != &grid.ai[size_t(start->Index - 1)]) state.SkipWithError("the route went astray");
}
BENCHMARK(BM_RouteAcrossTheGrid)->Arg(4)->Arg(7)->Unit(benchmark::kNanosecond);

// The hive with its objects made, as the level start leaves them, and
// its rooms shown.
bool StartHive(std::initializer_list<const char*> models = {}, const char* level = "hive") {
  CurrentKitLevel = level;
  if (!LoadHive()) return false;
  if (models.size() && !KitLevel_LoadModelFiles(models)) return false;
  Flow.MakeModuleObject = MakeModuleObject;
  InitFarModuleLocs();
  InitPheromoneSystem();
  if (!KitTemple_MakeObjects()) return false;
  ObjectVisibility_InitAll();
  return true;
}

void StopHive() {
  KitTemple_ClearObjects();
  FreeAllHierarchyStores();
  CleanUpPheromoneSystem();
  KillFarModuleLocs();
  DeallocateModuleVisArrays();
  KitTemple_Unload();
}

// The hive started with the models, its player moved to the point and
// the view in its module, frames of 1/60 s; null, the bench skipped, when
// the hive or its player cannot be had.
StrategyBlock* StartHiveWithPlayerAt(benchmark::State& state, std::initializer_list<const char*> models,
                                     Vector stand) {
  if (!StartHive(models)) {
    state.SkipWithError("the kit's hive could not be made");
    return nullptr;
  }
  StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  if (!player || !player->DynPtr) {
    StopHive();
    state.SkipWithError("no player");
    return nullptr;
  }
  player->DynPtr->Position = player->DynPtr->PrevPosition = PlayerDisplayBlock->Position = stand;
  player->containingModule = Module_FindContaining(&stand, nullptr);
  ViewerModule = player->containingModule;
  FrameTime = UnscaledFrameTime = ONE_FIXED / 60;
  return player;
}

void BM_SteeringAcrossAHiveCorridor(benchmark::State& state) {
  using namespace kit_hive;
  if (!StartHive()) {
    state.SkipWithError("the kit's hive could not be made");
    return;
  }
  Module* corridor = LevelModuleMap.List[Corridor3 + 1];
  MakeModuleObject(corridor);
  ViewerModule = LevelModuleMap.List[Arena + 1];
  StrategyBlock* npc = npc_test::MakeTestObject(4, {CorridorX(2) - 1000, 0, 600}, true);
  const Vector target = {CorridorX(3) + 1000, 0, 800};
  Vector out{};
  for (auto _ : state) {
    NearAi_SteerToTarget(npc, &out, &target, nullptr);
    benchmark::DoNotOptimize(out);
  }
  if (!npc || npc->containingModule != corridor || out.x < 60000) state.SkipWithError("steering went astray");
  ViewerModule = nullptr;
  StopHive();
}
BENCHMARK(BM_SteeringAcrossAHiveCorridor)->Unit(benchmark::kMicrosecond);

// A hundred walkers spread over the lair, the corridors and the arena,
// half heading for the arena and half for the lair, turning back on
// arrival. Only their behaviour is timed; the visibility pass and the
// dynamics that move them run between the timed frames.
void BM_HundredWalkersFrame(benchmark::State& state) {
  using namespace kit_hive;
  if (!StartHive()) {
    state.SkipWithError("the kit's hive could not be made");
    return;
  }
  auto ai = [](int k) { return LevelModuleMap.List[k + 1]->AIModulePtr; };
  const Vector arena = {ArenaX - 2500, 0, -2500}, lair = {LairX + 5000, 0, 3000};
  npc_test::WalkerRow();
  FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  std::vector<StrategyBlock*> walkers;
  for (int i = 0; i < 100; ++i) {
    // Ten abreast, in the rooms along the row.
    const int column = i / 10, row = i % 10;
    const int x = column < 3 ? LairX - 6000 + column * 5000 : column < 8 ? CorridorX(column - 3) : ArenaX + (column - 8) * 3000;
    const int width = column < 3 || column >= 8 ? 7000 : CorridorWidth - 1000;
    const Vector at = {x, 0, -width / 2 + row * width / 9};
    const bool toArena = i % 2 == 0;
    StrategyBlock* w = npc_test::MakeWalker(at, {ai(toArena ? Corridor2 : Corridor5), ai(toArena ? Arena : Lair)},
                                            toArena ? arena : lair);
    if (w) walkers.push_back(w);
  }
  for (auto _ : state) {
    state.PauseTiming();
    ++FrameCounter;
    RouteSearchNumber = 0;
    UpdateModuleVisibility();
    Dynamics_UpdateAll();
    for (StrategyBlock* sb : walkers)
      if (npc_test::WalkerData* w = npc_test::WalkerOf(sb); w && w->Arrived) {
        // Back the other way.
        const bool wasArena = w->Goals[1] == ai(Arena);
        w->Goals[0] = ai(wasArena ? Corridor5 : Corridor2);
        w->Goals[1] = ai(wasArena ? Lair : Arena);
        w->Point = wasArena ? lair : arena;
        w->NextGoal = 0;
        w->Arrived = false;
      }
    state.ResumeTiming();
    Behaviours_RunAll();
  }
  state.counters["walkers"] = double(walkers.size());
  BehaviourTable_Reset();
  FrameTime = UnscaledFrameTime = 4096;
  StopHive();
}
BENCHMARK(BM_HundredWalkersFrame)->Unit(benchmark::kMicrosecond);

// NPCs standing in the lair where two waypoints overlap (the middle one
// and the one toward the corridors), bound for the far corner's.
void BM_WaypointSteeringInTheLair(benchmark::State& state) {
  using namespace kit_hive;
  if (!StartHive()) {
    state.SkipWithError("the kit's hive could not be made");
    return;
  }
  const int npcs = int(state.range(0));
  ViewerModule = LevelModuleMap.List[Arena + 1];
  WaypointHeader* set = LevelModuleMap.List[Lair + 1]->AIModulePtr->Waypoints;
  std::vector<StrategyBlock*> walkers;
  std::vector<WaypointState> states(static_cast<size_t>(npcs));
  for (int i = 0; i < npcs; ++i) {
    StrategyBlock* sb = npc_test::MakeTestObject(9, {LairX - 2500, 0, -1000 + 20 * i}, true);
    if (!sb) break;
    DisplayBlock* d = sb->DisplayPtr;
    d->MinX = d->MinZ = -450, d->MaxX = d->MaxZ = 450, d->MinY = -1950, d->MaxY = 0;
    walkers.push_back(sb);
  }
  const Vector target = {LairX + 5000, -1000, 5000};
  Vector out{};
  int answered = 0;
  for (auto _ : state) {
    answered = 0;
    for (size_t i = 0; i < walkers.size(); ++i)
      answered += Waypoint_SteerNpc(set, walkers[i], &out, &target, &states[i]);
    benchmark::DoNotOptimize(out);
  }
  int touched = 0;
  for (int i = 0; set && i < set->NumWaypoints; ++i) touched += (set->Waypoints[i].RouteState & 0x4000) != 0;
  state.counters["waypoints"] = set ? set->NumWaypoints : 0;
  state.counters["touched"] = touched;
  if (answered != npcs || touched != 2) state.SkipWithError("the waypoints did not steer");
  ViewerModule = nullptr;
  StopHive();
}
BENCHMARK(BM_WaypointSteeringInTheLair)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// A hundred far Ozraks spread over the hive, the player in the arena and
// its trail spread: each picks the neighbour with the freshest trail and
// hops into it. Only the hops are timed; they are put back between frames.
void BM_HundredFarNpcsHopping(benchmark::State& state) {
  using namespace kit_hive;
  if (!StartHive()) {
    state.SkipWithError("the kit's hive could not be made");
    return;
  }
  for (int i = 0; i < 40; ++i) UpdatePheromoneSystem();
  std::vector<Module*> rooms;
  for (int k : {int(Lair), int(Corridor1), int(Corridor2), int(Corridor3), int(Corridor4), int(Corridor6), int(Duct),
                int(Vault), int(Gallery), int(Annex)})
    rooms.push_back(LevelModuleMap.List[k + 1]);
  struct Far {
    StrategyBlock* sb;
    Vector at;
    Module* module;
  };
  std::vector<Far> npcs;
  for (int i = 0; i < 100; ++i) {
    const Module* room = rooms[size_t(i) % rooms.size()];
    const Vector at = {room->WorldPosition.x + (i % 7) * 50 - 150, 0, room->WorldPosition.z + (i % 5) * 50 - 100};
    if (StrategyBlock* sb = npc_test::MakeTestObject(4, at, false)) npcs.push_back({sb, at, sb->containingModule});
  }
  int moved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (Far& f : npcs) {
      f.sb->DynPtr->Position = f.at;
      f.sb->containingModule = f.module;
    }
    state.ResumeTiming();
    moved = 0;
    for (Far& f : npcs)
      if (AIModule* next = FarNpc_FollowPlayerTrail(f.sb, 1)) moved += FarNpc_MoveToModule(f.sb, next);
  }
  state.counters["npcs"] = double(npcs.size());
  state.counters["moved"] = moved;
  if (moved == 0) state.SkipWithError("nobody hopped");
  StopHive();
}
BENCHMARK(BM_HundredFarNpcsHopping)->Unit(benchmark::kMicrosecond);

// Ten powered-up Mekraxes shoulder to shoulder across the lair, facing the
// player 3500 before them: each frame every one aims head, torso and arms at it and
// casts its lasers. Only their updates are timed; the player's health is
// put back between frames.
void BM_TenMekraxesAimingAtThePlayer(benchmark::State& state) {
  using namespace kit_hive;
  StrategyBlock* player = StartHiveWithPlayerAt(state, {"kez_huds/hnpc_mekrax.lof"}, {LairX - 2000, -AboveFloor, 0});
  if (!player) return;
  const Fixed health = player->Damage.Health;
  std::vector<StrategyBlock*> guards;
  for (int i = 0; i < 10; ++i) {
    MekraxLevelTemplate t{};
    t.Position = {LairX + 1500, 0, -2700 + 600 * i};
    t.Orientation = {0, 3072, 0};
    t.IdleTime = 10;
    t.Range = 2;
    std::snprintf(reinterpret_cast<char*>(t.Name.bytes), sizeof t.Name.bytes, "bench%03d", i);
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) break;
    sb->BehaviourType = 8;
    Mekrax_Init(&t, sb);
    if (!Mekrax_Status(sb)) continue;
    Mekrax_MakeNear(sb);
    Mekrax_PowerUp(sb);
    // Every one on the player, whichever of them would have noticed it.
    MekraxStatus* k = Mekrax_Status(sb);
    k->Target = player;
    k->TargetName = player->Name;
    guards.push_back(sb);
  }
  auto frame = [&] {
    ++FrameCounter;
    for (StrategyBlock* sb : guards) Mekrax_Update(sb);
  };
  // Powered up and turned onto the player before the timing starts.
  for (int i = 0; i < 600; ++i) {
    UpdateModuleVisibility();
    frame();
    player->Damage.Health = health;
  }
  int lasers = 0;
  for (auto _ : state) {
    frame();
    state.PauseTiming();
    player->Damage.Health = health;
    if (PlayerStatusPtr) PlayerStatusPtr->Status |= PlayerStatus_Alive;
    state.ResumeTiming();
  }
  for (StrategyBlock* sb : guards)
    if (MekraxStatus* k = Mekrax_Status(sb)) {
      for (const MekraxLaser& l : k->SightLasers) lasers += l.Active;
      for (const MekraxLaser& l : k->GunLasers) lasers += l.Active;
    }
  state.counters["mekraxes"] = double(guards.size());
  state.counters["lasers"] = lasers;
  if (guards.size() != 10 || lasers < 10) state.SkipWithError("the Mekraxes are not aiming their lasers");
  ViewerModule = nullptr;
  FrameTime = UnscaledFrameTime = 4096;
  StopHive();
}
BENCHMARK(BM_TenMekraxesAimingAtThePlayer)->Unit(benchmark::kMicrosecond);

// The queen's own update in the kit's hangar, her crates, hatches and
// locker door found, the player in the locker and 200 loose objects about
// the hall; the lower hatch shut, so no wind (timed on its own above).
// Only her update is timed; she is put back where she stood between frames.
void BM_QueenUpdateInTheHangar(benchmark::State& state) {
  if (!StartHive({"kez_huds/queen.lof"}, QueenAirlockLevel)) {
    state.SkipWithError("the kit's hangar could not be made");
    return;
  }
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", QueenAirlockLevel);
  StrategyBlock* queen = nullptr;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i)
    if (ActiveStrategyBlocks[i]->BehaviourType == 5) queen = ActiveStrategyBlocks[i];
  std::vector<StrategyBlock*> loose;
  uint32_t seed = 92;
  for (int i = 0; i < 200; ++i) {
    seed = seed * 1103515245u + 12345u;
    const Vector at = {20500 + int32_t(seed % 12500), -100, -33500 + int32_t((seed >> 8) % 19000)};
    if (StrategyBlock* sb = npc_test::MakeTestObject(39, at, true)) loose.push_back(sb);
  }
  FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  for (int i = 0; queen && i < 30; ++i) {
    ++FrameCounter;
    UpdateModuleVisibility();
    Behaviours_RunAll();
  }
  const auto* q = queen ? static_cast<const QueenStatus*>(queen->DataPtr) : nullptr;
  if (!q || queen->BehaviourType != 5) {
    StopHive();
    CurrentLevelName[0] = 0;
    state.SkipWithError("no queen in the hangar");
    return;
  }
  const DynBlock start = *queen->DynPtr;
  for (auto _ : state) {
    ++FrameCounter;
    Queen_Update(queen);
    state.PauseTiming();
    *queen->DynPtr = start;
    state.ResumeTiming();
  }
  state.counters["objects"] = QueenLevel.ObjectCount;
  state.counters["loose"] = double(loose.size());
  FrameTime = UnscaledFrameTime = 4096;
  StopHive();
  QueenLevel = {};
  QueenLevel.ObjectCount = -1;
  CurrentLevelName[0] = 0;
}
BENCHMARK(BM_QueenUpdateInTheHangar)->Unit(benchmark::kMicrosecond);

void BM_HangarWindOverTwoHundredObjects(benchmark::State& state) {
  constexpr int Loose = 200;
  InitialiseDisplayBlocks();
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", QueenAirlockLevel);
  std::vector<StrategyBlock> blocks(Loose + 2);
  std::vector<DynBlock> dyns(Loose + 2);
  uint32_t seed = 91;
  for (int i = 0; i < Loose + 2; ++i) {
    StrategyBlock& sb = blocks[size_t(i)];
    DynBlock& d = dyns[size_t(i)];
    sb.BehaviourType = i < 2 ? 54 : 39;
    sb.DynPtr = &d;
    d.Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    seed = seed * 1103515245u + 12345u;
    // Over the hall's floor, none of them in the pit or down the shaft.
    d.Position = i < 2 ? Vector{39712, i == 0 ? 200 : 6971, -10101}
                       : Vector{20000 + int32_t(seed % 13000), -100, -34000 + int32_t((seed >> 8) % 29000)};
    if (i < 2) continue;
    DisplayBlock& block = *DisplayBlock_Alloc();
    block.Position = d.Position;
    block.Strategy = &sb;
    block.MinY = -800;
    sb.DisplayPtr = &block;
  }
  QueenLevel = {};
  QueenLevel.FirstDoor = &blocks[0];
  QueenLevel.SecondDoor = &blocks[1];
  QueenLevel.FirstDoorClosed = dyns[0].Position;
  QueenLevel.SecondDoorClosed = dyns[1].Position;
  dyns[0].Position.z += 8000;
  dyns[1].Position.z += 8000;
  FrameTime = ONE_FIXED / 60;
  for (auto _ : state) {
    QueenLevel.WindTimer = 0;
    Queen_HangarAirlockWind();
  }
  QueenLevel = {};
  QueenLevel.ObjectCount = -1;
  CurrentLevelName[0] = 0;
  InitialiseDisplayBlocks();
}
BENCHMARK(BM_HangarWindOverTwoHundredObjects)->Unit(benchmark::kMicrosecond);

// Ten ion-cannon Vorraks shoulder to shoulder across the lair attacking the
// player 3500 before them (each frame its view ray and its sight's three),
// and ten far ones wandering the corridors: one pass of their updates. The
// player's health is put back, and a near one that left attacking is
// returned to it, between passes.
void BM_TwentyVorraksOnePass(benchmark::State& state) {
  using namespace kit_hive;
  if (!StartHive({"kez_huds/hnpcvorrak.lof"})) {
    state.SkipWithError("the kit's hive could not be made");
    return;
  }
  StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  if (!player || !player->DynPtr) {
    StopHive();
    state.SkipWithError("no player");
    return;
  }
  const Vector stand = {LairX - 2000, -AboveFloor, 0};
  player->DynPtr->Position = player->DynPtr->PrevPosition = PlayerDisplayBlock->Position = stand;
  player->containingModule = Module_FindContaining(&stand, nullptr);
  ViewerModule = player->containingModule;
  const Fixed health = player->Damage.Health;
  FrameTime = UnscaledFrameTime = ONE_FIXED / 60;
  std::vector<StrategyBlock*> near, far;
  for (int i = 0; i < 20; ++i) {
    VorrakLevelTemplate t{};
    t.Position = i < 10 ? Vector{LairX + 1500, 0, -2700 + 600 * i} : Vector{CorridorX(i % 5), 0, 0};
    t.PrimaryWeapon = 2;
    t.SecondaryWeapon = 3;
    t.PathNumber = t.PathStart = -1;
    std::snprintf(reinterpret_cast<char*>(t.Name.bytes), sizeof t.Name.bytes, "vorr%03d", i);
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) break;
    sb->BehaviourType = 7;
    sb->containingModule = Module_FindContaining(&t.Position, nullptr);
    Vorrak_Init(&t, sb);
    VorrakStatus* v = Vorrak_Status(sb);
    if (!v) continue;
    if (i >= 10) {
      far.push_back(sb);
      continue;
    }
    Vorrak_MakeNear(sb);
    v->Target = player;
    v->TargetName = player->Name;
    Vorrak_EnterState(sb, 2);
    near.push_back(sb);
  }
  auto pass = [&] {
    ++FrameCounter;
    for (StrategyBlock* sb : near) Vorrak_Update(sb);
    for (StrategyBlock* sb : far) Vorrak_Update(sb);
  };
  auto reset = [&] {
    player->Damage.Health = health;
    if (PlayerStatusPtr) PlayerStatusPtr->Status |= PlayerStatus_Alive;
    for (StrategyBlock* sb : near)
      if (VorrakStatus* v = Vorrak_Status(sb); v && v->State != VorrakState_Attacking) {
        v->Target = player;
        v->TargetName = player->Name;
        Vorrak_EnterState(sb, 2);
      }
  };
  UpdateModuleVisibility();
  for (int i = 0; i < 30; ++i) {
    pass();
    reset();
  }
  for (auto _ : state) {
    pass();
    state.PauseTiming();
    reset();
    state.ResumeTiming();
  }
  int sights = 0;
  for (StrategyBlock* sb : near)
    if (VorrakStatus* v = Vorrak_Status(sb)) sights += (v->Flags & VorrakFlag_LaserShown) ? 1 : 0;
  state.counters["near"] = double(near.size());
  state.counters["far"] = double(far.size());
  state.counters["sights"] = sights;
  if (near.size() != 10 || far.size() != 10) state.SkipWithError("the Vorraks could not all be made");
  ViewerModule = nullptr;
  FrameTime = UnscaledFrameTime = 4096;
  StopHive();
}
BENCHMARK(BM_TwentyVorraksOnePass)->Unit(benchmark::kMicrosecond);

// A wandering human of the weapon row at the point, made near when asked;
// null when it cannot be made.
StrategyBlock* ArenaHuman(const char* name, int32_t row, Vector at, bool near) {
  MarineTemplate t{};
  t.Position = at;
  t.GuardPoint = t.Position;
  t.Mission = MarineMission_Wander;
  t.WeaponId = row;
  t.PathNumber = t.PathStart = -1;
  t.AlternateSet = 1;
  std::snprintf(t.Name.bytes, sizeof t.Name.bytes, "%s", name);
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  StrategyBlock_Clear(sb);
  sb->NearFarManaged = 1;
  Behaviour_Init(sb, 9, &t);
  if (sb->BehaviourType != 9 || !sb->DataPtr) return nullptr;
  if (near) Marine_MakeNear(sb);
  return sb;
}

// Every section of the model, and the object, given that much health.
void MakeHardy(StrategyBlock* sb, HModelSection* section, Fixed health) {
  sb->Damage.Health = health;
  for (; section; section = section->NextSibling) {
    section->Health = health;
    MakeHardy(sb, section->FirstChild, health);
  }
}

// Eight humans in a row across the arena, each burst started again as the
// last ends, the player strafing 1000 either way before them. Only their
// firing and aiming are timed; the player's health and the clips are put
// back between frames.
void BM_EightMarinesFiringAtAMovingPlayer(benchmark::State& state) {
  using namespace kit_hive;
  StrategyBlock* player = StartHiveWithPlayerAt(state, {"kez_huds/hnpcmarine.lof", "kez_huds/hnpc_civvie.lof"},
                                                {StartX, -AboveFloor, StartZ});
  if (!player) return;
  const Fixed health = player->Damage.Health;
  // Rounds that stray into a neighbour hurt it; none may die or stop firing.
  constexpr Fixed ShooterHealth = 10000 * ONE_FIXED;
  std::vector<StrategyBlock*> shooters;
  const int32_t rows[8] = {0, 2, 5, 6, 0, 2, 5, 6};
  for (int i = 0; i < 8; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "mar%03d", i);
    StrategyBlock* sb = ArenaHuman(name, rows[i], {kit_hive::StartX + 3000, 0, -2800 + 800 * i}, true);
    if (!sb) continue;
    auto* m = static_cast<MarineStatus*>(sb->DataPtr);
    m->Target = player;
    m->TargetName = player->Name;
    m->State = MarineState_Firing;
    m->StateTimer = m->Weapon->BurstTime;
    MakeHardy(sb, m->Model.SectionRoot, ShooterHealth);
    shooters.push_back(sb);
  }
  int step = 0;
  int64_t rounds = 0;
  auto frame = [&] {
    ++FrameCounter;
    const int32_t x = ((step++ % 120) < 60 ? 1 : -1) * 1000 / 60;
    player->DynPtr->PrevPosition = player->DynPtr->Position;
    player->DynPtr->Position.z += x;
    PlayerDisplayBlock->Position = player->DynPtr->Position;
    for (StrategyBlock* sb : shooters) {
      auto* m = static_cast<MarineStatus*>(sb->DataPtr);
      const int32_t result = m->Weapon->Fire(sb);
      Marine_AimElevation(sb);
      if (result != 0) {
        m->StateTimer = m->Weapon->BurstTime;
        m->BurstRounds = 0;
        m->PhaseFlag = 0;
      }
    }
  };
  auto restore = [&] {
    player->Damage.Health = health;
    if (PlayerStatusPtr) PlayerStatusPtr->Status |= PlayerStatus_Alive;
    for (StrategyBlock* sb : shooters) {
      auto* m = static_cast<MarineStatus*>(sb->DataPtr);
      rounds += m->Weapon->ClipSize - m->Clip;
      m->Clip = m->Weapon->ClipSize;
      MakeHardy(sb, m->Model.SectionRoot, ShooterHealth);
      m->Target = player;
    }
  };
  // Turned onto the player and firing before the timing starts.
  for (int i = 0; i < 120; ++i) {
    frame();
    restore();
  }
  for (auto _ : state) {
    frame();
    state.PauseTiming();
    restore();
    state.ResumeTiming();
  }
  state.counters["marines"] = double(shooters.size());
  state.counters["rounds"] = double(rounds);
  if (shooters.size() != 8) state.SkipWithError("the marines were not all made");
  else if (rounds == 0) state.SkipWithError("the marines are not firing");
  ViewerModule = nullptr;
  FrameTime = UnscaledFrameTime = 4096;
  StopHive();
}
BENCHMARK(BM_EightMarinesFiringAtAMovingPlayer)->Unit(benchmark::kMicrosecond);

// Thirty humans in the arena, the first eight near; 200 objects spread
// before them that are nobody's target, and 120 positioned sounds. Each
// human chooses a target and hears the sounds every frame.
void BM_ThirtyMarinesNoticing(benchmark::State& state) {
  using namespace kit_hive;
  constexpr int Humans = 30, NearHumans = 8, Others = 200;
  StrategyBlock* player = StartHiveWithPlayerAt(state, {"kez_huds/hnpcmarine.lof", "kez_huds/hnpc_civvie.lof"},
                                                {StartX + 6000, -AboveFloor, StartZ});
  if (!player) return;
  const int32_t species = Kez.PlayerSpecies;
  Kez.PlayerSpecies = 1;
  if (PlayerStatusPtr) PlayerStatusPtr->CloakBits = 1, PlayerStatusPtr->CloakEffectiveness = ONE_FIXED;
  std::vector<StrategyBlock*> humans;
  for (int i = 0; i < Humans; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "nt%03d", i);
    StrategyBlock* sb = ArenaHuman(name, 0, {StartX + 3000, 0, -2800 + 200 * i}, i < NearHumans);
    if (!sb) continue;
    static_cast<MarineStatus*>(sb->DataPtr)->Voice = 0;  // no spotted voice to start
    humans.push_back(sb);
  }
  int made = 0;
  for (int i = 0; i < Others; ++i)
    made += npc_test::MakeTestObject(20, {StartX + 4000 + 100 * (i % 20), 0, -2000 + 200 * (i / 20)}, i % 2 == 0) !=
            nullptr;
  for (int i = 0; i < ACTIVE_SOUND_COUNT; ++i) {
    ActiveSound& s = ActiveSounds[i];
    s = ActiveSound{};
    s.SoundIndex = i % 40;
    s.Flags = SOUND_FLAG_POSITIONED;
    s.Position.Position = {StartX + 100 * i, 0, StartZ};
    s.Position.OuterRange = i % 3 ? -1 : 20000;
  }
  MarineSquad_InitForLevel();
  int chosen = 0;
  for (auto _ : state) {
    ++FrameCounter;
    MarineSquad_UpdateAndReport();
    for (StrategyBlock* sb : humans) {
      auto* m = static_cast<MarineStatus*>(sb->DataPtr);
      m->DecisionTick = 1;
      m->Courage = ONE_FIXED;  // the behaviour's clamp, each frame
      chosen += Marine_ChooseTarget(sb) != nullptr;
      Marine_ReactToSounds(sb);
    }
  }
  for (ActiveSound& s : ActiveSounds) s = ActiveSound{}, s.SoundIndex = SOUND_NONE;
  state.counters["humans"] = double(humans.size());
  state.counters["objects"] = made;
  state.counters["chosen"] = chosen;
  if (humans.size() != Humans) state.SkipWithError("the humans were not all made");
  Kez.PlayerSpecies = species;
  MarineSquad_InitForLevel();
  ViewerModule = nullptr;
  FrameTime = UnscaledFrameTime = 4096;
  StopHive();
}
BENCHMARK(BM_ThirtyMarinesNoticing)->Unit(benchmark::kMicrosecond);

}  // namespace
