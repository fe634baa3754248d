// The frame timer runs once per frame and must stay constant-time.
#include <benchmark/benchmark.h>

#include "platform/frametimer.h"

static uint32_t Now;
static uint32_t FakeClock() { return Now += 16; }

static void BM_FrameTimerTick(benchmark::State& state) {
  FrameTimer_SetClock(FakeClock);
  FrameTimer_Reset();
  for (auto _ : state) {
    FrameTimer_Tick();
    benchmark::DoNotOptimize(FrameTime);
  }
  FrameTimer_SetClock(nullptr);
}
BENCHMARK(BM_FrameTimerTick);
