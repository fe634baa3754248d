// A hundred of the kit's marines advanced and positioned once a frame: each
// runs (sequence 5, 0) with one delta sequence layered on it, and
// PROVEHMODEL advances its timers and places its sixteen sections. One
// iteration is one frame of all hundred; the target is at most 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_files.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "engine/dblocks.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/win95/hierstores.h"
#include "platform/frametimer.h"
#include "win95/trig_tables.h"

namespace {

namespace fs = std::filesystem;

constexpr int Marines = 100;

HModelSectionTemplate* LoadMarine() {
  // The initialiser runs once, however often the benchmark is called; a null from a failed load is
  // kept too and not retried.
  static HModelSectionTemplate* marine = [] {
    // The process id keeps benchmarks running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("kez_hmodel_bench_" + std::to_string(getpid()));
    kez_bench::RemoveAtExit(dir);
    const std::string make = std::string(KEZ_KEZDATA_EXE) + " make " + dir.string() + " >/dev/null";
    if (std::system(make.c_str()) != 0) return (HModelSectionTemplate*)nullptr;
    RegisterAllChunkCreators();
  CosecantTable_Build();
    InitialiseRenderer();
    ShapeList_Init();
    std::ifstream in(dir / "kez_huds/hnpcmarine.lof", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    File_Chunk file(bytes.data(), bytes.size());
    // The hierarchy is loaded only if the chunk parsed without error, and the lookup below needs
    // it loaded.
    if (file.error_code != 0 || !LoadHierarchyFileChunk(&file)) return (HModelSectionTemplate*)nullptr;
    return GetHierarchyByName("hnpcmarine", "marine with assault rifle");
  }();
  return marine;
}

void BM_HundredMarinesPositioned(benchmark::State& state) {
  HModelSectionTemplate* marine = LoadMarine();
  if (!marine) {
    state.SkipWithError("no kit marine");
    return;
  }
  // Sized once and never grown: each display block keeps a pointer into this vector, which a
  // reallocation would leave dangling.
  std::vector<HModelController> models(Marines);
  std::vector<DisplayBlock*> blocks;
  for (int i = 0; i < Marines; ++i) {
    HModelController& m = models[i];
    HModel_Attach(&m, marine);
    HModel_SetSequence(&m, 5, 0, 52428);
    // Staggers the starting timers so the marines are not all at the same point: marine 1 starts
    // at 997, marine 66 wraps round to 266.
    m.Timer = (i * 997) & 0xFFFF;
    HModelDelta* aim = HModel_AddDeltaSequence(&m, "aim", 7, 0, 65536);
    aim->Flags |= DeltaFlag_Playing | DeltaFlag_Looped;
    DisplayBlock* b = DisplayBlock_Alloc();
    // A grid ten wide with 2000 between neighbours: marine 37 stands at x 14000, z 6000.
    b->Position = {(i % 10) * 2000, 0, (i / 10) * 2000};
    b->Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    b->HModel = &m;
    blocks.push_back(b);
  }
  // Set by hand, as no frame timer ticks here; each iteration advances the animation by the same
  // step.
  FrameTime = 1093;
  for (auto _ : state) {
    ++FrameCounter;
    for (int i = 0; i < Marines; ++i) PROVEHMODEL(&models[i], blocks[i]);
    benchmark::DoNotOptimize(models[0].SectionRoot->WorldPosition);
  }
  // The library may call this function several times while it settles the iteration count, so each
  // call gives back its controllers' contents and display blocks, before the vector they point
  // into goes.
  for (int i = 0; i < Marines; ++i) {
    HModel_Release(&models[i]);
    DisplayBlock_Free(blocks[i]);
  }
}
BENCHMARK(BM_HundredMarinesPositioned)->Unit(benchmark::kMicrosecond);

}  // namespace
