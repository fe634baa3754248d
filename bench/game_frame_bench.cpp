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
// The console: the same frames with the HUD, the console open and 20 of
// its report lines on screen (Console_FrameUpdate in the game frame,
// RootGadget_RenderHUD in the HUD's). Still at most 2 ms median; the
// console's update is timed and its share of the frame reported.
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
#include <cstring>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "frontend/console.h"
#include "frontend/gadgets.h"
#include "game_level.h"
#include "kez/bh_list.h"
#include "kit_hive_layout.h"
#include "npc/bh_gener.h"
#include "npc/bh_ozrak.h"
#include "win95/levelpool.h"
#include "win95/random.h"

namespace {

using namespace kez_bench;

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

void StartTemple(int species, int extra) {
  StartLevel("temple", species, Route(species == 0), [extra] {
    if (extra) AddBarrels(extra);
  });
}

// The console's update, timed.
std::chrono::steady_clock::duration ConsoleTime;
void (*UntimedConsoleUpdate)() = nullptr;
void TimedConsoleUpdate() {
  const auto start = std::chrono::steady_clock::now();
  UntimedConsoleUpdate();
  ConsoleTime += std::chrono::steady_clock::now() - start;
}

// Opens the console over 20 report lines, once a level.
void OpenConsole() {
  if (!Console_HasFocus()) Console_ToggleFocus();
  for (int i = 0; i < 20; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "REPORT LINE %02d OF THE CONSOLE", i + 1);
    Console_PrintText(line);
  }
}

// One frame a call on the level of that species and size, which is started
// on the first call and restarted after the route's last frame; console:
// with the console open (and timed).
void GameFrame(benchmark::State& state, int species, bool hud, int objects, bool console = false) {
  static int levelSpecies = -1, levelObjects = -1, frame = 0;
  static bool levelConsole = false;
  if (!Kit()) {
    state.SkipWithError("kezdata make failed");
    return;
  }
  if (LoadedLevel != "temple" || levelSpecies != species || levelObjects != objects || levelConsole != console ||
      frame == RouteFrames) {
    EndLevel();
    int extra = 0;
    if (objects) {
      // As many as the level lacks: its own objects counted on a plain start.
      StartTemple(species, 0);
      extra = std::max(0, objects - CountObjects());
      EndLevel();
    }
    StartTemple(species, extra);
    if (console) OpenConsole();
    levelSpecies = species, levelObjects = objects, levelConsole = console, frame = 0;
  }
  if (!PlayerDisplayBlock) {
    state.SkipWithError("the temple has no player");
    return;
  }
  UseCountingEmitters();
  ConsoleTime = {};
  UntimedConsoleUpdate = Flow.Console_FrameUpdate;
  if (console) Flow.Console_FrameUpdate = TimedConsoleUpdate;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) PlayFrame(hud);
  const auto whole = std::chrono::steady_clock::now() - start;
  Flow.Console_FrameUpdate = UntimedConsoleUpdate;
  if (console) {
    using us = std::chrono::duration<double, std::micro>;
    state.counters["console_us"] = us(ConsoleTime).count();
    state.counters["console_share"] = us(ConsoleTime).count() / std::max(1e-9, us(whole).count());
    state.counters["console_focused"] = Console_HasFocus();
  }
  ++frame;
  state.counters["polygons"] = EmittedPolygons;
  state.counters["objects"] = CountObjects();
  state.counters["player_x"] = PlayerDisplayBlock->Position.x;
  RenderWorld_ResetEmitters();
}

// ------------------------------------------------------------------ hive

constexpr int HiveNear = 8, HiveFar = 40, HiveSeed = 81;
constexpr int HiveFrames = 200;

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
  StartLevel("hive", 0, "");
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
  const FrameTimes t = PlayTimedFrames(state);
  ++frame;
  state.counters["behaviour_us"] = t.behaviours;
  state.counters["behaviour_share"] = t.behaviours / std::max(1e-9, t.frame);
  state.counters["near_ozraks"] = CountOzraks(true);
  state.counters["far_ozraks"] = CountOzraks(false);
  state.counters["polygons"] = EmittedPolygons;
  RenderWorld_ResetEmitters();
}

void FramesOfTheRoute(benchmark::internal::Benchmark* b) {
  OneFrameARepetition(b, RouteFrames);
  b->ComputeStatistics("last", LastOf);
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

void BM_GameFrameConsole(benchmark::State& state) { GameFrame(state, int(state.range(0)), true, 0, true); }
BENCHMARK(BM_GameFrameConsole)->ArgName("species")->DenseRange(0, 2)->Apply(FramesOfTheRoute);

BENCHMARK(BM_GameFrameHive)->Apply([](benchmark::internal::Benchmark* b) { OneFrameARepetition(b, HiveFrames); });

}  // namespace
