// The in-level video screens run every frame: ten screens showing noise
// (the usual state between messages) must cost at most 0.2 ms a frame.
// The texture upload is the GL driver's work and is left out.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/shapelist.h"
#include "platform/movie.h"
#include "win95/random.h"

static void NoUpload(RenderTexture*, const uint8_t*) {}

static void BM_UpdateTenNoiseScreens(benchmark::State& state) {
  static LevelImageRecord images[MaxVideoScreens];
  LevelImageRecord* saved[MaxVideoScreens];
  const int savedCount = NumLevelImages;
  for (int i = 0; i < MaxVideoScreens; i++) {
    saved[i] = LevelImages[i];
    images[i] = {};
    std::snprintf(images[i].FileName, sizeof images[i].FileName, "graphics/FMVs/screen%d.bmp", i);
    LevelImages[i] = &images[i];
  }
  NumLevelImages = MaxVideoScreens;
  Random_InitFromTicks(1);
  FMV_SetScreenUploader(NoUpload);
  FMV_FindScreenTextures();
  for (auto _ : state) {
    FMV_UpdateScreenTextures();
    benchmark::DoNotOptimize(VideoScreenLightColour[0]);
  }
  state.counters["screens"] = NumVideoScreens;
  FMV_ReleaseScreenTextures();
  FMV_SetScreenUploader(nullptr);
  for (int i = 0; i < MaxVideoScreens; i++) LevelImages[i] = saved[i];
  NumLevelImages = savedCount;
}
BENCHMARK(BM_UpdateTenNoiseScreens)->Unit(benchmark::kMicrosecond);
