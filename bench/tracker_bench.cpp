// One frame of the motion tracker over 1000 active objects (999 scattered round
// the player, most of them ahead and moving, and the player), drawing into a counting
// renderer (the 2D batch with its draw call counting instead of drawing).
// The held blips are let go before each frame so that every frame visits
// the whole list. The target is at most 20 microseconds a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/dblocks.h"
#include "kez/dynblocks.h"
#include "kez/hud_draw.h"
#include "kez/strategy.h"
#include "kez/tracker.h"
#include "platform/frametimer.h"
#include "platform/gl_setup.h"
#include "platform/mainloop.h"
#include "platform/render_batch.h"
#include "platform/window.h"

namespace {

long Draws;
void CountDraw(GLenum, GLsizei, GLenum, const void*) { ++Draws; }

struct TrackerScene {
  static constexpr int Objects = MaxStrategyBlocks - 1;  // with the player, 1000 active
  std::vector<StrategyBlock> blocks = std::vector<StrategyBlock>(Objects + 1);
  std::vector<DynBlock> dyns = std::vector<DynBlock>(Objects + 1);
  DisplayBlock player{};

  TrackerScene() {
    GL_LoadEntryPoints(0);
    GL.glDrawElements = CountDraw;
    Render_InitDefaultState();
    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    VideoModeType = 3;
    TrackerLayout.Scale = ONE_FIXED;
    uint32_t seed = 99;
    NumActiveStrategyBlocks = 0;
    for (int i = 0; i <= Objects; i++) {
      seed = seed * 1103515245u + 12345u;
      blocks[i].BehaviourType = i == 0 ? 1 : 30;
      blocks[i].DynPtr = &dyns[i];
      const int32_t x = i == 0 ? 0 : (int32_t)(seed >> 8) % 40000 - 20000;
      const int32_t z = i == 0 ? 0 : (int32_t)(seed >> 4) % 36000 - 6000;
      dyns[i].Position = {x, 0, z};
      dyns[i].PrevPosition = {x - 40, 0, z - 40};
      ActiveStrategyBlocks[NumActiveStrategyBlocks++] = &blocks[i];
    }
    player.Strategy = &blocks[0];
    PlayerDisplayBlock = &player;
    FrameTime = 2184;  // 1/30 s
    MotionTracker_Reset();
  }
  ~TrackerScene() {
    NumActiveStrategyBlocks = 0;
    PlayerDisplayBlock = nullptr;
    VideoModeType = 0;
    Render_EmptyBatch();
  }
};

void BM_MotionTrackerFrame(benchmark::State& state) {
  TrackerScene scene;
  for (auto _ : state) {
    MotionTracker.BlipCount = 0;
    MotionTracker_Update();
    Render_FlushBatch();
    benchmark::DoNotOptimize(MotionTracker.TrackerDistance);
  }
  state.counters["draws/frame"] = benchmark::Counter((double)Draws / (double)state.iterations());
}
BENCHMARK(BM_MotionTrackerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
