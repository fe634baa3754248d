// The effects pass over a full pool of 5000 particles of mixed kinds: 500
// blood drops falling onto the floor of a box room (collision and decals),
// smoke drifting, sparks and streaks slowing, fire rising. Drawing goes into
// emitters that do nothing, so the figure is the engine's own work: the
// steps, the depth ordering, the clipping and the collision. One iteration
// is one Particles_UpdateFrame after the pool is topped up to 5000; the
// target is at most 1 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/shapelist.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "kez/gameflow_services.h"
#include "platform/frametimer.h"
#include "platform/render_world.h"
#include "platform/window.h"
#include "support/room_block.h"
#include "win95/random.h"

namespace {

template <class... A>
void Nothing(A...) {}

Module Room{};
Module* InRoom(const Vector*, Module*) { return &Room; }

struct EffectsScene {
  std::unique_ptr<engine_test::TestShape> shape = engine_test::BoxRoom(8000, 4000, 8000);

  EffectsScene() {
    InitialiseRenderer();
    ShapeList_Reset();
    ShapeList_Init();
    Random_InitFromTicks(7);
    engine_test::PlaceAsRoom(*shape, &Room);
    Flow.Module_FindContaining = InRoom;
    RenderWorld.Render_ParticlePolygon = Nothing<const Particle*, const ClipVertex*, int, int>;
    RenderWorld.Render_GouraudPolygon = Nothing<const PolygonItem*, const ClipVertex*, int, int>;
    RenderWorld.Render_GouraudTexturedPolygon = Nothing<const PolygonItem*, const ClipVertex*, int, int>;
    RenderWorld.Render_DecalPolygon = Nothing<const Decal*, const ClipVertex*, int, int>;
    RenderWorld.Render_DecalOffsetOn = Nothing<>;
    RenderWorld.Render_DecalOffsetOff = Nothing<>;
    Platform_SetScreenSize(640, 480, 640, 480);
    ViewDescriptorBlock* vdb = Vdb_Alloc();
    Vdb_Setup(vdb, VdbFlag_ScreenWindow, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    vdb->ViewMatrix = Matrix{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    vdb->ViewPosition = {0, -2000, -7000};
    Global_VDB_Ptr = vdb;
    View_BuildTransform();
    Particles_Reset();
    Sfx_InitPool();
    FrameTime = 2184;  // 1/30 s
  }
  ~EffectsScene() {
    Particles_Reset();
    RenderWorld_ResetEmitters();
    Flow_ResetServices();
    Global_VDB_Ptr = nullptr;
  }

  // Tops the pool up to 5000 with the mix.
  void Fill() {
    static const int Mix[] = {0, 8, 20, 16, 21, 11, 22, 9, 1, 8, 20, 16, 21, 11, 23, 10};
    int k = 0;
    while (NumActiveParticles < MaxParticles) {
      const int kind = Mix[k++ & 15];
      const int32_t r = Random_Next();
      const Vector at{(r & 8191) - 4096, -3000 + ((r >> 13) & 1023), ((r >> 3) & 8191) - 4096};
      const Vector v{(r & 4095) - 2048, ((r >> 12) & 4095) - 2048, ((r >> 5) & 4095) - 2048};
      const int before = NumActiveParticles;
      Particle_Make(&at, &v, kind <= 3 && NumBloodParticles > MaxBloodParticles ? 9 : kind);
      if (NumActiveParticles == before) break;
    }
  }
};

void BM_EffectsPassFullPool(benchmark::State& state) {
  EffectsScene scene;
  for (auto _ : state) {
    scene.Fill();
    Particles_UpdateFrame();
    benchmark::DoNotOptimize(NumActiveParticles);
  }
  state.counters["particles"] = MaxParticles;
}
BENCHMARK(BM_EffectsPassFullPool)->Unit(benchmark::kMicrosecond);

}  // namespace
