// The decals of one frame: a full ring of 1024 world decals (scorches and
// splats still growing, bullet holes) and the level's 1024 fixed decals,
// grown and drawn through the pipeline into a counting emitter from a view
// that sees about half of them. The target is 0.3 ms a frame. The argument
// is how many of the decals' two rooms are drawn: in a level of many rooms
// most decals lie in rooms not drawn.
#include <benchmark/benchmark.h>

#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/module.h"
#include "engine/view.h"
#include "platform/frametimer.h"
#include "platform/render_world.h"
#include "platform/window.h"
#include "win95/random.h"

namespace {

int Drawn = 0;
void CountDecal(const Decal*, const ClipVertex*, int, int) { ++Drawn; }
void Nothing() {}

struct Scene {
  uint8_t visibility[2] = {ModuleVis_Visible, ModuleVis_Visible};
  Scene() {
    InitialiseRenderer();
    Random_InitFromTicks(5);
    Platform_SetScreenSize(640, 480, 640, 480);
    ViewDescriptorBlock* vdb = Vdb_Alloc();
    Vdb_Setup(vdb, VdbFlag_ScreenWindow, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    vdb->ViewMatrix = Matrix{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    vdb->ViewPosition = {0, 0, 0};
    Global_VDB_Ptr = vdb;
    View_BuildTransform();
    ModuleVisibility = visibility;
    ModuleVisibilityCount = 2;
    DetailLevels_SetMax();
    Decals_Clear();
    // A wall ahead, 8000 wide and high, and the floor below it.
    const Vector wall{0, 0, -65536}, floor{0, -65536, 0};
    const int kinds[4] = {1, 2, 5, 3};
    for (int i = 0; i < MaxDecals; ++i) {
      const int kind = kinds[i & 3];
      const Vector at{(i % 32) * 500 - 8000, (i / 32) * 250 - 4000, 3000};
      const Vector onFloor{at.x, 2000, 3000 + (i / 32) * 100};
      Decal_Place(kind, (i & 4) ? &floor : &wall, (i & 4) ? &onFloor : &at, i & 1);
      FixedDecal& f = FixedDecals[i];
      f.Kind = i % 8;
      const int32_t x = (i % 32) * 500 - 8000, y = (i / 32) * 250 - 4000;
      f.Corners[0] = {x - 50, y - 50, 4000};
      f.Corners[1] = {x + 50, y - 50, 4000};
      f.Corners[2] = {x + 50, y + 50, 4000};
      f.Corners[3] = {x - 50, y + 50, 4000};
      f.ModuleIndex = i & 1;
    }
    NumFixedDecals = MaxFixedDecals;
    RenderWorld.Render_DecalPolygon = CountDecal;
    RenderWorld.Render_DecalOffsetOn = Nothing;
    FrameTime = 65536 / 60;
  }
};

void BM_DecalsFrame(benchmark::State& state) {
  static Scene scene;
  scene.visibility[0] = state.range(0) > 1 ? ModuleVis_Visible : ModuleVis_Active;
  for (auto _ : state) {
    Drawn = 0;
    Decals_Grow();
    Decals_Draw();
    benchmark::DoNotOptimize(Drawn);
  }
  state.counters["drawn"] = Drawn;
}
BENCHMARK(BM_DecalsFrame)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
