// Loading a level of thousands of polygons into the engine (read, unpack,
// build the chunk tree, copy the shapes, modules and AI modules; no images)
// against reading and unpacking the same file. The target: a ratio of at
// most 1.5.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench_files.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "engine/shapelist.h"
#include "npc/bh_ais.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "pair_timing.h"
#include "win95/gamefiles.h"
#include "win95/huffman.h"
#include "win95/levelpool.h"

namespace fs = std::filesystem;

namespace {

// A hall whose floor is a grid of n x n squares, each two triangles that
// the merge data joins into a quad, and its module seeing its neighbours.
void AddHall(File_Chunk* root, int i, int halls, int n) {
  // The shape is filled first, then the object and its module; LinkToShape joins the two halves.
  // The hall number i serves as file id, object index and module index alike.
  auto* shape = new Shape_Chunk(root);
  ShapeData& s = shape->shape_data;
  const int step = 100;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) s.points.push_back({x * step, 0, z * step});
  std::vector<int32_t> partners;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // Points run row by row, n + 1 to a row. With n = 12 the first square has a = 0, b = 1, c =
      // 13, d = 14, giving triangles 0, 1, 13 and 13, 1, 14, which share the edge from 1 to 13.
      int32_t a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      for (int t = 0; t < 2; ++t) {
        ChunkPoly p;
        p.type = 2;
        p.colour = 0x404040;
        p.num_verts = 3;
        // Taken before the push, so it is this polygon's own index, and the normal pushed below
        // lands in the same place.
        p.normal_index = int32_t(s.polygons.size());
        const int32_t tri[2][3] = {{a, b, c}, {c, b, d}};
        std::memcpy(p.vert_ind, tri[t], sizeof tri[t]);
        // Each triangle names the other half of its square: polygon 0 gets 1 and polygon 1 gets 0.
        // This too must run before the push, while the size is still the polygon's own index.
        partners.push_back(int32_t(s.polygons.size()) + (t ? -1 : 1));
        s.polygons.push_back(p);
        s.poly_normals.push_back({0, -1, 0});
      }
    }
  s.num_points = int32_t(s.points.size());
  s.num_polys = int32_t(s.polygons.size());
  s.max = {n * step, 0, n * step};
  // Twice the side, 2400 for n = 12, which covers the far corner about 1697 from the origin.
  s.radius = float(n * step * 2);
  (new Shape_Header_Chunk(shape))->file_id = i;
  new Shape_Vertex_Chunk(shape);
  new Shape_Polygon_Chunk(shape);
  new Shape_Polygon_Normal_Chunk(shape);
  (new Shape_Merge_Data_Chunk(shape))->merge = partners;

  auto* object = new Object_Chunk(root);
  // Halls stand side by side along x, each starting where the one before ends: at n = 12, hall 1
  // begins at 1200.
  object->record.location = {i * n * step, 0, 0};
  object->record.index = i;
  std::snprintf(object->record.name, sizeof object->record.name, "hall%d", i);
  new Object_Header_Chunk(object);
  object->LinkToShape(shape);
  auto* module = new Object_Module_Data_Chunk(object);
  auto* visible = new VModule_Array_Chunk(module);
  auto* adjacent = new Adjacent_Module_Entry_Points_Chunk(module);
  // The range is clamped at both ends, so hall 0 lists 0 and 1, the last hall lists itself and the
  // one before, and the others list three.
  for (int k = std::max(0, i - 1); k <= std::min(halls - 1, i + 1); ++k) {
    visible->modules.push_back({0, 0, 0, k});
    // A hall is visible to itself but not adjacent to itself. The entry point is at x = 0 towards
    // the lower neighbour and at the far side towards the higher one.
    if (k != i) adjacent->adjacent_modules.push_back({{k < i ? 0 : n * step, 0, 0}, 0, k});
  }
}

struct HallLevel {
  std::string name;  // relative to the game-data directory
  std::string path;
  int polygons = 0;
};

// Built and written to disk on the first call only; later calls return the same level.
const HallLevel& GetHallLevel() {
  static HallLevel level = [] {
    fs::path dir = kez_bench::MakeGameDataDir("kez_levelload_bench_");
    RegisterAllChunkCreators();
    HallLevel l;
    l.name = "kez_lofs/halls.lof";
    l.path = (dir / l.name).string();
    const char empty[12] = {'U', 'L', 'V', 'I', 'N', 'F', 'F', '2', 12, 0, 0, 0};
    File_Chunk root(empty, sizeof empty);
    auto* env = new Environment_Data_Chunk(&root);
    new Environment_Data_Header_Chunk(env);
    (new LOF_Name_Chunk(env))->name = "halls";
    const int halls = 40, n = 12;
    for (int i = 0; i < halls; ++i) AddHall(&root, i, halls, n);
    // 40 halls of 12 x 12 squares, two triangles each, make 11520 polygons.
    l.polygons = halls * n * n * 2;
    root.WritePackedFile(l.path.c_str());
    return l;
  }();
  return level;
}

// Everything a copy made goes, outside the time.
void ReleaseCopy(LofHandle* handle) {
  // The load is repeated, so what one copy leaves behind must go before the next begins.
  ClearShapeNameTables();
  FreeShapeFragmentTypes();
  KillFarModuleLocs();
  unload_lof(handle);
  LevelPool_FreeAll();
  ShapeList_Reset();
  MainShapeListFirstFree = MainShapeListUsed = -1;
}

void BM_LevelLoadVsReadUnpack(benchmark::State& state) {
  const HallLevel& level = GetHallLevel();
  // These hooks are global, so they are emptied before timing and reset after it.
  Level.LoadingBar_SetPosition = [](int) {};
  Level.LoadNPCsForLevel = [](LofHandle*) {};
  bool failed = false;
  kez_bench::TimePair(
      state,
      [&] {
        auto t0 = std::chrono::steady_clock::now();
        LofHandle* handle = load_lof(level.name.c_str());
        failed |= !CopyLofDataToEngine(handle, LofCopy_LevelFile | LofCopy_KeepFastFiles, 0, 0);
        // The clock stops before ReleaseCopy, and these seconds are returned as the time of the
        // load.
        double seconds = kez_bench::Seconds(t0, std::chrono::steady_clock::now());
        ReleaseCopy(handle);
        return seconds;
      },
      [&] {
        std::ifstream in(level.path, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint8_t* image = HuffmanUnpackBuffer(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(image);
        std::free(image);
      });
  Level_ResetServices();
  // One failed copy in any run is enough to mark the whole benchmark as failed.
  if (failed) state.SkipWithError("the level did not copy");
  state.counters["polygons"] = level.polygons;
}
BENCHMARK(BM_LevelLoadVsReadUnpack)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
