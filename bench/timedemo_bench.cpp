// A timedemo: a fixed camera path through a level, the engine's CPU time
// per frame (module and object visibility, the render list, draw order,
// clipping, vertex lighting and emission into a counting emitter; no GL).
// Two levels: the demo temple (its three rooms at the kit's sizes, 100
// objects in the hall) and a scaled-up temple of 60 rooms in a row with 120
// objects. The camera walks the row along x, turning from side to side, 240
// frames per lap; each benchmark iteration is one frame and the reported
// min, median and max are over frames. The target: 1 ms median a frame.
//
// The whole frame on the software renderer (the same path drawn through GL
// and swapped) is measured by the game itself: run it on the kit under
// Xvfb and read its frame rate line (or the walk-through display test's
// timing); it is reported beside these figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/player.h"
#include "platform/gl_setup.h"
#include "platform/render_world.h"
#include "platform/window.h"
#include "temple_rooms.h"

namespace {

using kez_bench::BoxShape;

constexpr int FramesPerLap = 240;

// A row of rooms along x at the temple's three sizes in turn, each seeing
// its neighbours, a lamp in each, objects spread over the rooms.
struct RowLevel {
  std::vector<std::unique_ptr<BoxShape>> roomShapes;
  std::unique_ptr<BoxShape> boxShape;
  std::vector<Module> modules;
  std::vector<MapBlock> maps;
  std::vector<std::vector<VModuleEntry>> lists;
  std::vector<Module*> moduleList;
  ModuleMapHeader header{};
  ModuleMapHeader* headers[2]{};
  PlayerStatus status{};
  DisplayBlock* player = nullptr;
  int32_t firstX = 0, lastX = 0;

  RowLevel(int rooms, int objects) {
    InitialiseRenderer();
    GL_LoadEntryPoints(0);
    Platform_SetScreenSize(640, 480, 640, 480);
    ShapeList_Reset();
    ShapeList_Init();
    InitialiseDisplayBlocks();
    InitialiseLightBlocks();
    modules.resize(size_t(rooms));
    maps.resize(size_t(rooms));
    lists.resize(size_t(rooms));
    int32_t x = 0;
    for (int i = 0; i < rooms; ++i) {
      const kez_bench::TempleRoom& r = kez_bench::TempleRooms[i % 3];
      if (i) x += kez_bench::TempleRooms[(i - 1) % 3].width / 2 + r.width / 2;
      roomShapes.push_back(std::make_unique<BoxShape>(r.width / 2, r.height, r.depth / 2, true));
      const int slot = ShapeListBuiltInSlots + i;
      MainShapeList[slot] = &roomShapes.back()->header;
      Module& m = modules[size_t(i)];
      const int32_t label = 65536 + i;
      std::memcpy(m.Label, &label, 4);
      m.Index = i;
      m.WorldPosition = {x, 0, 0};
      m.MaxX = r.width / 2, m.MinX = -r.width / 2, m.MaxY = 0, m.MinY = -r.height;
      m.MaxZ = r.depth / 2, m.MinZ = -r.depth / 2;
      maps[size_t(i)].Position = m.WorldPosition;
      maps[size_t(i)].ShapeIndex = slot;
      m.Map = &maps[size_t(i)];
      moduleList.push_back(&m);
    }
    for (int i = 0; i < rooms; ++i) {
      std::vector<VModuleEntry>& list = lists[size_t(i)];
      for (int k : {i - 1, i + 1})
        if (k >= 0 && k < rooms) list.push_back(VModuleEntry{}), list.back().Mod = &modules[size_t(k)];
      list.push_back(VModuleEntry{});
      list.back().Type = VModuleEntry_End;
      modules[size_t(i)].VisibilityList = list.data();
    }
    moduleList.push_back(nullptr);
    header.List = moduleList.data();
    headers[0] = &header;
    ModuleMapHeaders = headers;
    CurrentModuleMap = 0;
    LinkModuleVisibilityLists();
    GetModuleVisArrays();
    firstX = modules.front().WorldPosition.x;
    lastX = modules.back().WorldPosition.x;

    boxShape = std::make_unique<BoxShape>(100, 200, 100, false);
    const int boxSlot = ShapeListBuiltInSlots + rooms;
    MainShapeList[boxSlot] = &boxShape->header;
    for (int i = 0; i < objects; ++i) {
      const Module& m = modules[size_t(i * rooms / objects)];
      DisplayBlock* b = DisplayBlock_Alloc();
      if (!b) break;
      b->ShapeIndex = boxSlot;
      DisplayBlock_AttachShape(b);
      b->Position = {m.WorldPosition.x + (i % 5 - 2) * 500, 0, (i % 3 - 1) * 800};
      b->Orientation = Matrix{ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    }
    for (int i = 0; i < rooms; ++i) {
      DisplayBlock* lamp = DisplayBlock_Alloc();
      if (!lamp) break;
      lamp->Flags = DBFlag_NotDrawn;
      lamp->Position = {modules[size_t(i)].WorldPosition.x, -kez_bench::TempleRooms[i % 3].height + 500, 0};
      LightBlock* l = Light_AttachToDisplayBlock(lamp, nullptr);
      if (l) l->Brightness = ONE_FIXED, l->Range = 6000, l->Red = 0xFF00, l->Green = 0xE000, l->Blue = 0xC000;
    }
    player = kez_bench::StandPlayer(status);
  }

  // Frame f of the lap: along the row and back, the heading swinging a
  // quarter turn either side of +x.
  void PlaceCamera(int f) {
    const double t = double(f % FramesPerLap) / FramesPerLap;
    const double along = t < 0.5 ? t * 2 : 2 - t * 2;
    player->Position = {int32_t(firstX + (lastX - firstX) * along), 0, 0};
    Euler e{0, Angle(int(1024 + 1024 * std::sin(t * 6.283185)) & 4095), 0};
    Matrix_FromEuler(&e, &player->Orientation);
  }
};

int EmittedPolygons = 0;
void CountPolygon(const PolygonItem*, const ClipVertex*, int, int) { ++EmittedPolygons; }

// One frame per call: the level is built on the first, and the camera goes
// on along its path from call to call.
void Timedemo(benchmark::State& state, int rooms, int objects) {
  static std::unique_ptr<RowLevel> level;
  static int levelRooms = 0, frame = 0;
  if (!level || levelRooms != rooms) {
    level.reset();
    level = std::make_unique<RowLevel>(rooms, objects);
    levelRooms = rooms;
    frame = 0;
  }
  RenderWorld.Render_GouraudPolygon = CountPolygon;
  RenderWorld.Render_GouraudTexturedPolygon = CountPolygon;
  level->PlaceCamera(frame++);
  for (auto _ : state) {
    EmittedPolygons = 0;
    UpdateModuleVisibility();
    RenderPlayerView();
  }
  state.counters["polygons"] = EmittedPolygons;
  RenderWorld_ResetEmitters();
}

double MinOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double MaxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Each repetition is one frame: 240 of them make a lap of the path.
void FramesOfALap(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)
      ->Iterations(1)
      ->Repetitions(FramesPerLap)
      ->ComputeStatistics("min", MinOf)
      ->ComputeStatistics("max", MaxOf)
      ->ReportAggregatesOnly(true);
}

void BM_TimedemoTemple(benchmark::State& state) { Timedemo(state, 3, 100); }
BENCHMARK(BM_TimedemoTemple)->Apply(FramesOfALap);

void BM_TimedemoSixtyRooms(benchmark::State& state) { Timedemo(state, 60, 120); }
BENCHMARK(BM_TimedemoSixtyRooms)->Apply(FramesOfALap);

}  // namespace
