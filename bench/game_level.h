#pragma once
// The game's level loop without a display, for the whole-frame benchmarks:
// the kit made once in a scratch folder, a level started and ended as
// Main_PlayLevel does it (less the window and the sound device), and one
// frame of the loop's play branch drawn into counting emitters (GL entry
// points that do nothing).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_files.h"
#include "chunkfile/chunk_registry.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "frontend/texts.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hud.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "kez/psndproj.h"
#include "kez/strategy.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/lofhandles.h"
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

namespace kez_bench {

inline int EmittedPolygons = 0;
inline void CountPolygon(const PolygonItem*, const ClipVertex*, int, int) { ++EmittedPolygons; }
inline void CountParticle(const Particle*, const ClipVertex*, int, int) { ++EmittedPolygons; }
inline void CountDecal(const Decal*, const ClipVertex*, int, int) { ++EmittedPolygons; }

inline void UseCountingEmitters() {
  RenderWorld.Render_GouraudTexturedPolygon = CountPolygon;
  RenderWorld.Render_GouraudPolygon = CountPolygon;
  RenderWorld.Render_CloakedPolygon = CountPolygon;
  RenderWorld.Render_FlatColourPolygon = CountPolygon;
  RenderWorld.Render_SkyPolygon = CountPolygon;
  RenderWorld.Render_ParticlePolygon = CountParticle;
  RenderWorld.Render_DecalPolygon = CountDecal;
}

// The kit, made once; the process's start-up as the game's, less the
// window and the sound device. Null when kezdata failed.
inline const std::filesystem::path* Kit() {
  static const std::filesystem::path* kit = []() -> const std::filesystem::path* {
    namespace fs = std::filesystem;
    static fs::path dir = fs::temp_directory_path() / ("kez_game_level_bench_" + std::to_string(getpid()));
    RemoveAtExit(dir);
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

inline int CountObjects() {
  int n = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) n += ActiveStrategyBlocks[i] != nullptr;
  return n;
}

// The level now started ("" for none).
inline std::string LoadedLevel;

inline void EndLevel();

// The level as Main_PlayLevel starts it, less the window, with the keys of
// the route. beforeStart runs once the level file is copied in and before
// its objects are made (the behaviour list and the player start may be
// changed there).
inline void StartLevel(const char* level, int species, const std::string& route,
                       const std::function<void()>& beforeStart = {}) {
  // The last level started is ended before the level lists go at exit,
  // which would otherwise leave its shapes' name entries unreachable.
  static const bool endAtExit = std::atexit([] { EndLevel(); }) == 0;
  (void)endAtExit;
  LoadedLevel = level;
  Kez.PlayerSpecies = species;
  // Environment 0 is the level named by CurrentLevelName.
  Kez.Environment = 0;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", level);
  Kez.StateFlags &= ~(LevelCompleted | RestartRequested);
  MainShapeListFirstFree = MainShapeListUsed = ShapeList_Init();
  InitCharacter();
  LoadLevelLofFile();
  if (beforeStart) beforeStart();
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

// As Main_PlayLevel leaves it.
inline void EndLevel() {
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

// Time spent in the behaviour pass while TimedBehaviours stands in for it
// (Flow.Behaviours_RunAll), and in drawing the player's view.
inline std::chrono::steady_clock::duration BehaviourTime, DrawTime;
inline void TimedBehaviours() {
  const auto start = std::chrono::steady_clock::now();
  Behaviours_RunAll();
  BehaviourTime += std::chrono::steady_clock::now() - start;
}

// One frame of the level loop's play branch.
inline void PlayFrame(bool hud) {
  EmittedPolygons = 0;
  int screenshot = 0;
  InputScript_Pump(&screenshot);
  ShapeAnim_UpdateAll();
  Game_Frame();
  const auto drawStart = std::chrono::steady_clock::now();
  RenderPlayerView();
  DrawTime += std::chrono::steady_clock::now() - drawStart;
  if (hud) Hud_UpdateFrame();
  Render_EndFrame();
  FrameTimer_Tick();
}

// The state's frames played with the behaviour pass and the drawing timed:
// the whole, the behaviours' and the drawing's time in microseconds.
struct FrameTimes {
  double frame, behaviours, drawing;
};
inline FrameTimes PlayTimedFrames(benchmark::State& state) {
  UseCountingEmitters();
  const auto behaviours = Flow.Behaviours_RunAll;
  Flow.Behaviours_RunAll = TimedBehaviours;
  BehaviourTime = DrawTime = {};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) PlayFrame(false);
  const auto whole = std::chrono::steady_clock::now() - start;
  Flow.Behaviours_RunAll = behaviours;
  using us = std::chrono::duration<double, std::micro>;
  return {us(whole).count(), us(BehaviourTime).count(), us(DrawTime).count()};
}

inline double MinOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
inline double MaxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
inline double LastOf(const std::vector<double>& v) { return v.back(); }

// Each repetition one frame: the min, median and max are over the frames.
inline void OneFrameARepetition(benchmark::internal::Benchmark* b, int frames) {
  b->Unit(benchmark::kMicrosecond)
      ->Iterations(1)
      ->Repetitions(frames)
      ->ComputeStatistics("min", MinOf)
      ->ComputeStatistics("max", MaxOf)
      ->ReportAggregatesOnly(true);
}

}  // namespace kez_bench
