// The whole game frame on the kit's temple, without a display: the level
// loaded through the real loader, each species walking the temple run's
// route (start, door_a, the hall, the lever, door_b, the shrine) by its
// key presses replayed at 1/30 s a frame. One iteration is one frame of
// the level loop's play branch: the input pump, ShapeAnim_UpdateAll,
// Game_Frame, RenderPlayerView into a counting emitter (GL entry points
// that do nothing), Render_EndFrame and the frame timer's tick; the HUD
// variants add Hud_UpdateFrame. Each repetition is one frame of the route,
// so the reported min, median and max are over its frames. The target:
// at most 2 ms median a frame, also with the HUD and with the temple
// scaled to 100 objects (copies of its barrel added along the hall).
//
// The hive: the marine standing (immortal) in the kit's hive arena with 8
// near Ozraks about it and 40 far ones hunting from the corridors, the lair
// and the vault, all made as a generator makes them (seeded). The same frame a
// repetition; the behaviour pass's time is reported beside the frame's.
// The target: at most 1 ms median a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "chunkfile/chunk_registry.h"
#include "engine/dblocks.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "frontend/texts.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_list.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hud.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "kez/psndproj.h"
#include "kez/strategy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/npcfiles.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/shapeload.h"
#include "kit_hive_layout.h"
#include "npc/bh_gener.h"
#include "npc/bh_ozrak.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/gl_setup.h"
#include "platform/input_script.h"
#include "platform/mainloop.h"
#include "platform/render_batch.h"
#include "platform/render_world.h"
#include "platform/window.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/random.h"

namespace {

namespace fs = std::filesystem;

constexpr int ScaledObjects = 100;

// The temple run's route by key, frame-stamped: the marine turns and walks
// slower than the aliens, whose turns are shorter.
std::string Route(bool marine) {
  std::string s =
      "9 down Right\n"
      "22 up Right\n"
      "26 down Up\n"
      "31 up Up\n"
      "51 down Right\n";
  s += marine ? "55 up Right\n56 down Up\n68 up Up\n" : "53 up Right\n56 down Up\n62 up Up\n";
  s += marine ? "80 down Left\n97 up Left\n" : "80 down Left\n96 up Left\n100 press Up\n";
  s += "106 press Space\n110 down Right\n";
  s += marine ? "127 up Right\n" : "126 up Right\n";
  s += "161 down Up\n171 up Up\n";
  return s;
}
constexpr int RouteFrames = 200;

int EmittedPolygons = 0;
void CountPolygon(const PolygonItem*, const ClipVertex*, int, int) { ++EmittedPolygons; }
void CountParticle(const Particle*, const ClipVertex*, int, int) { ++EmittedPolygons; }
void CountDecal(const Decal*, const ClipVertex*, int, int) { ++EmittedPolygons; }

void UseCountingEmitters() {
  RenderWorld.Render_GouraudTexturedPolygon = CountPolygon;
  RenderWorld.Render_GouraudPolygon = CountPolygon;
  RenderWorld.Render_CloakedPolygon = CountPolygon;
  RenderWorld.Render_FlatColourPolygon = CountPolygon;
  RenderWorld.Render_SkyPolygon = CountPolygon;
  RenderWorld.Render_ParticlePolygon = CountParticle;
  RenderWorld.Render_DecalPolygon = CountDecal;
}

// The kit, made once; the process's start-up as the game's, less the
// window and the sound device.
const fs::path* Kit() {
  static const fs::path* kit = []() -> const fs::path* {
    static fs::path dir = fs::temp_directory_path() / ("kez_game_frame_bench_" + std::to_string(getpid()));
    kez_bench::RemoveAtExit(dir);
    const std::string make = std::string(KEZ_KEZDATA_EXE) + " make " + dir.string() + " >/dev/null";
    if (std::system(make.c_str()) != 0) return nullptr;
    RegisterAllChunkCreators();
    InitGameDirectories("nightspire", dir.c_str());
    Random_InitFromTicks(1);
    ffInit("fastfile/ffinfo.txt", "fastfile/");
    InitGame();
    GL_LoadEntryPoints(0);
    Platform_SetScreenSize(640, 480, 640, 480);
    InitialiseSystem();
    InitialiseRenderer();
    InitTextStrings();
    LoadSounds();
    return &dir;
  }();
  return kit;
}

int CountObjects() {
  int n = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) n += ActiveStrategyBlocks[i] != nullptr;
  return n;
}

// `extra` copies of the hall's first barrel, made props that break
// without exploding, in rows along the hall's -z side: off the route and
// clear of the gallery, its lift and the crate. The level pool keeps them.
void AddBarrels(int extra) {
  const BehaviourBlockData* barrel = nullptr;
  for (int i = 0; i < BehaviourList_Count(); ++i) {
    const BehaviourBlockData* e = BehaviourList_At(i);
    if (e->NameText && std::strcmp(e->NameText, "barrel_a") == 0) barrel = e;
  }
  if (!barrel) return;
  const auto* original = static_cast<const InanimateTemplate*>(barrel->Template);
  // The barrel stands at (1000 + 1050, -1000) from the middle of the hall.
  const int32_t hallX = original->Position.x - 2050, hallZ = original->Position.z + 1000;
  for (int row = 0; row < 7 && extra > 0; ++row)
    for (int col = 0; col < 17 && extra > 0; ++col) {
      const int x = -2800 + col * 350, z = -2850 + row * 300;
      const bool gallery = x < 700 && z < -1660, crate = x > 700 && x < 2600 && z > -1500;
      if (gallery || crate) continue;
      auto* copy = static_cast<InanimateTemplate*>(LevelPool_Alloc(sizeof(InanimateTemplate)));
      if (!copy) return;
      *copy = *original;
      copy->Kind = 0;
      copy->Position.x = hallX + x;
      copy->Position.z = hallZ + z;
      char name[9];
      std::snprintf(name, sizeof name, "extra%03d", row * 17 + col);
      std::memcpy(copy->OwnName.bytes, name, sizeof copy->OwnName.bytes);
      AddToBehaviourList(name, copy->OwnName, barrel->BehaviourType, copy, barrel->ShapeIndex, nullptr, 0);
      --extra;
    }
}

// The level as Main_PlayLevel starts it, less the window, with the keys of
// the route.
std::string LoadedLevel;
void StartLevel(const char* level, int species, int extra, const std::string& route) {
  LoadedLevel = level;
  Kez.PlayerSpecies = species;
  // Environment 0 is the level named by CurrentLevelName.
  Kez.Environment = 0;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", level);
  Kez.StateFlags &= ~(LevelCompleted | RestartRequested);
  MainShapeListFirstFree = MainShapeListUsed = ShapeList_Init();
  InitCharacter();
  LoadLevelLofFile();
  if (extra) AddBarrels(extra);
  Behaviours_ResolveTargetNames();
  Game_LevelStart();
  ffUnloadAll();
  Kez.StateFlags |= MainLoopRunning;
  std::vector<InputScriptStep> steps;
  std::string error;
  InputScript_Parse(route, &steps, &error);
  InputScript_Use(std::move(steps));
  std::memset(KeyState, 0, sizeof KeyState);
  FrameTimer_UseFixedStep(33);
  FrameTimer_Reset();
  InputScript_EnterLevelLoop();
}

void StartTemple(int species, int extra) { StartLevel("temple", species, extra, Route(species == 0)); }

// As Main_PlayLevel leaves it.
void EndLevel() {
  if (LoadedLevel.empty()) return;
  LoadedLevel.clear();
  InputScript_LeaveLevelLoop();
  Inventory_FreeSlotLists();
  Hud_StopForSpecies();
  Destroy_CurrentEnvironment();
  ReleaseLevelImages();
  UnloadAllNPCs();
  UnloadHudLofFiles();
  LevelPool_FreeAll();
}

// One frame of the level loop's play branch.
void PlayFrame(bool hud) {
  EmittedPolygons = 0;
  int screenshot = 0;
  InputScript_Pump(&screenshot);
  ShapeAnim_UpdateAll();
  Game_Frame();
  RenderPlayerView();
  if (hud) Hud_UpdateFrame();
  Render_EndFrame();
  FrameTimer_Tick();
}

// One frame a call on the level of that species and size, which is started
// on the first call and restarted after the route's last frame.
void GameFrame(benchmark::State& state, int species, bool hud, int objects) {
  static int levelSpecies = -1, levelObjects = -1, frame = 0;
  if (!Kit()) {
    state.SkipWithError("kezdata make failed");
    return;
  }
  if (LoadedLevel != "temple" || levelSpecies != species || levelObjects != objects || frame == RouteFrames) {
    EndLevel();
    int extra = 0;
    if (objects) {
      // As many as the level lacks: its own objects counted on a plain start.
      StartTemple(species, 0);
      extra = std::max(0, objects - CountObjects());
      EndLevel();
    }
    StartTemple(species, extra);
    levelSpecies = species, levelObjects = objects, frame = 0;
  }
  if (!PlayerDisplayBlock) {
    state.SkipWithError("the temple has no player");
    return;
  }
  UseCountingEmitters();
  for (auto _ : state) PlayFrame(hud);
  ++frame;
  state.counters["polygons"] = EmittedPolygons;
  state.counters["objects"] = CountObjects();
  state.counters["player_x"] = PlayerDisplayBlock->Position.x;
  RenderWorld_ResetEmitters();
}

// ------------------------------------------------------------------ hive

constexpr int HiveNear = 8, HiveFar = 40, HiveSeed = 81;
constexpr int HiveFrames = 200;

// Time spent in the behaviour pass this iteration.
std::chrono::steady_clock::duration BehaviourTime;
void TimedBehaviours() {
  const auto start = std::chrono::steady_clock::now();
  Behaviours_RunAll();
  BehaviourTime += std::chrono::steady_clock::now() - start;
}

// Where generated Ozraks appear: near ones on the arena's floor round the
// player, off the pillar and the level's own Ozrak; far ones in the
// corridors out of the arena's sight, on the lair's floor off its ledge,
// crates and creatures, and in the vault.
std::vector<Vector> HivePlaces() {
  using namespace kit_hive;
  std::vector<Vector> at;
  for (int i = 0; i < HiveNear; ++i) at.push_back({-3000 + i * 900, 0, -3000});
  for (int k : {3, 4})
    for (int i = 0; i < 5; ++i) at.push_back({CorridorX(k) - 1600 + i * 800, 0, 0});
  for (int z : {2000, 4500, 7000})
    for (int x = -6000; x <= 2000; x += 2000) at.push_back({LairX + x, 0, z});
  for (int x = -6000; x <= 6000; x += 4000) at.push_back({LairX + x, 0, -2000});
  for (int i = 0; i < 11; ++i) at.push_back({LairX - 1500 + (i % 4) * 1000, 0, VaultZ - 1500 + (i / 4) * 1200});
  return at;
}

int CountOzraks(bool near) {
  int n = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    n += sb && sb->BehaviourType == 4 && (sb->DisplayPtr != nullptr) == near;
  }
  return n;
}

// The hive with its crowd: the level's own Ozraks and the generated ones,
// as many near (the level's arena Ozrak among them) and far as asked.
void StartHive() {
  StartLevel("hive", 0, 0, "");
  static GeneratorStatus status;
  static StrategyBlock generator;
  generator = StrategyBlock{};
  generator.DataPtr = &status;
  Random_InitFromTicks(HiveSeed);
  // One frame makes the level's creatures in sight near.
  Game_Frame();
  std::vector<Vector> places = HivePlaces();
  const int nearWanted = HiveNear - CountOzraks(true), farWanted = HiveFar;
  int made = 0;
  for (size_t i = 0; i < places.size(); ++i) {
    const bool near = i < size_t(HiveNear);
    if (near && int(i) >= nearWanted) continue;
    if (!near && made >= nearWanted + farWanted) break;
    status.Position = places[i];
    Generator_CreateOzrak(&generator, OzrakKind_Ozrak);
    ++made;
  }
  // The crowd would kill the marine in a second; the frames measured are
  // those of the fight.
  if (PlayerStatusPtr) PlayerStatusPtr->Status |= PlayerStatus_Immortal;
  FrameTimer_Reset();
}

void BM_GameFrameHive(benchmark::State& state) {
  static int frame = HiveFrames;
  if (!Kit()) {
    state.SkipWithError("kezdata make failed");
    return;
  }
  if (LoadedLevel != "hive" || frame == HiveFrames) {
    EndLevel();
    StartHive();
    frame = 0;
  }
  if (!PlayerDisplayBlock) {
    state.SkipWithError("the hive has no player");
    return;
  }
  UseCountingEmitters();
  Flow.Behaviours_RunAll = TimedBehaviours;
  BehaviourTime = {};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) PlayFrame(false);
  const auto whole = std::chrono::steady_clock::now() - start;
  Flow.Behaviours_RunAll = Behaviours_RunAll;
  ++frame;
  using us = std::chrono::duration<double, std::micro>;
  state.counters["behaviour_us"] = us(BehaviourTime).count();
  state.counters["behaviour_share"] = us(BehaviourTime).count() / std::max(1e-9, us(whole).count());
  state.counters["near_ozraks"] = CountOzraks(true);
  state.counters["far_ozraks"] = CountOzraks(false);
  state.counters["polygons"] = EmittedPolygons;
  RenderWorld_ResetEmitters();
}

double MinOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double MaxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
double LastOf(const std::vector<double>& v) { return v.back(); }

void FramesOfTheRoute(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)
      ->Iterations(1)
      ->Repetitions(RouteFrames)
      ->ComputeStatistics("min", MinOf)
      ->ComputeStatistics("max", MaxOf)
      ->ComputeStatistics("last", LastOf)
      ->ReportAggregatesOnly(true);
}

// The argument is the species: 0 marine, 1 Vorrak, 2 Ozrak.
void BM_GameFrame(benchmark::State& state) { GameFrame(state, int(state.range(0)), false, 0); }
BENCHMARK(BM_GameFrame)->ArgName("species")->DenseRange(0, 2)->Apply(FramesOfTheRoute);

void BM_GameFrameWithHud(benchmark::State& state) { GameFrame(state, int(state.range(0)), true, 0); }
BENCHMARK(BM_GameFrameWithHud)->ArgName("species")->DenseRange(0, 2)->Apply(FramesOfTheRoute);

void BM_GameFrameHundredObjects(benchmark::State& state) {
  GameFrame(state, int(state.range(0)), true, ScaledObjects);
}
BENCHMARK(BM_GameFrameHundredObjects)->ArgName("species")->DenseRange(0, 2)->Apply(FramesOfTheRoute);

BENCHMARK(BM_GameFrameHive)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(HiveFrames)
    ->ComputeStatistics("min", MinOf)
    ->ComputeStatistics("max", MaxOf)
    ->ReportAggregatesOnly(true);

}  // namespace
