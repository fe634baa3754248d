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
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "kez/hud.h"
#include "kez/inventory.h"
#include "kez/psndproj.h"
#include "kez/strategy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/npcfiles.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/shapeload.h"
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

// The level as Main_PlayLevel starts it, less the window.
void StartTemple(int species, int extra) {
  Kez.PlayerSpecies = species;
  // Environment 0 is the level named by CurrentLevelName.
  Kez.Environment = 0;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "temple");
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
  InputScript_Parse(Route(species == 0), &steps, &error);
  InputScript_Use(std::move(steps));
  std::memset(KeyState, 0, sizeof KeyState);
  FrameTimer_UseFixedStep(33);
  FrameTimer_Reset();
  InputScript_EnterLevelLoop();
}

// As Main_PlayLevel leaves it.
void EndTemple() {
  InputScript_LeaveLevelLoop();
  Inventory_FreeSlotLists();
  Hud_StopForSpecies();
  Destroy_CurrentEnvironment();
  ReleaseLevelImages();
  UnloadAllNPCs();
  UnloadHudLofFiles();
  LevelPool_FreeAll();
}

// One frame a call on the level of that species and size, which is started
// on the first call and restarted after the route's last frame.
void GameFrame(benchmark::State& state, int species, bool hud, int objects) {
  static int levelSpecies = -1, levelObjects = -1, frame = 0;
  if (!Kit()) {
    state.SkipWithError("kezdata make failed");
    return;
  }
  if (levelSpecies != species || levelObjects != objects || frame == RouteFrames) {
    if (levelSpecies != -1) EndTemple();
    int extra = 0;
    if (objects) {
      // As many as the level lacks: its own objects counted on a plain start.
      StartTemple(species, 0);
      extra = std::max(0, objects - CountObjects());
      EndTemple();
    }
    StartTemple(species, extra);
    levelSpecies = species, levelObjects = objects, frame = 0;
  }
  if (!PlayerDisplayBlock) {
    state.SkipWithError("the temple has no player");
    return;
  }
  UseCountingEmitters();
  for (auto _ : state) {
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
  ++frame;
  state.counters["polygons"] = EmittedPolygons;
  state.counters["objects"] = CountObjects();
  state.counters["player_x"] = PlayerDisplayBlock->Position.x;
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

}  // namespace
