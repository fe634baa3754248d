// Reading and writing LOF images, and loading packed levels of many rooms
// from disk against reading and unpacking the same file's bytes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/navchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/packed_chunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/smallchunks.h"
#include "bench_files.h"
#include "pair_timing.h"
#include "win95/gamefiles.h"
#include "win95/huffman.h"

// The heap in use, counted on top of the C library's allocator (a mapped
// file would not show here; the loader maps none). A sanitizer brings an
// allocator of its own: there nothing is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KEZ_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define KEZ_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace HeapCount {
bool Counting;
int64_t Live, Peak;
#if defined(KEZ_SANITIZER_ALLOCATOR)
constexpr bool Available = false;
#else
constexpr bool Available = true;
#endif
}  // namespace HeapCount

#if !defined(KEZ_SANITIZER_ALLOCATOR)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

static void* Counted(void* p) {
  if (p && HeapCount::Counting) {
    HeapCount::Live += int64_t(malloc_usable_size(p));
    if (HeapCount::Live > HeapCount::Peak) HeapCount::Peak = HeapCount::Live;
  }
  return p;
}
static void Uncount(void* p) {
  if (p && HeapCount::Counting) HeapCount::Live -= int64_t(malloc_usable_size(p));
}
void* malloc(size_t n) { return Counted(__libc_malloc(n)); }
void* calloc(size_t n, size_t m) { return Counted(__libc_calloc(n, m)); }
void* realloc(void* p, size_t n) {
  Uncount(p);
  return Counted(__libc_realloc(p, n));
}
void free(void* p) {
  Uncount(p);
  __libc_free(p);
}
void* aligned_alloc(size_t a, size_t n) { return Counted(__libc_memalign(a, n)); }
void* memalign(size_t a, size_t n) { return Counted(__libc_memalign(a, n)); }
int posix_memalign(void** out, size_t a, size_t n) {
  void* p = Counted(__libc_memalign(a, n));
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
#endif

namespace {

namespace fs = std::filesystem;

const char EmptyImage[12] = {'U', 'L', 'V', 'I', 'N', 'F', 'F', '2', 12, 0, 0, 0};

std::string LargeImage() {
  RegisterAllChunkCreators();
  File_Chunk root(EmptyImage, sizeof EmptyImage);
  for (int i = 0; i < 2000; ++i) {
    auto* frag = new Fragment_Type_Chunk(&root);
    (new Fragment_Type_Data_Chunk(frag))->name = "fragment type " + std::to_string(i);
    for (int s = 0; s < 4; ++s) (new Fragment_Type_Shape_Chunk(frag))->name = "shape";
    (new Fragment_Type_Sound_Chunk(frag))->name = "sound";
  }
  char* block = root.MakeBuffer();
  std::string image(block, size_t(root.chunk_size));
  delete[] block;
  return image;
}

void BM_LofRead(benchmark::State& state) {
  std::string image = LargeImage();
  for (auto _ : state) {
    File_Chunk f(image.data(), image.size());
    benchmark::DoNotOptimize(f.children);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_LofRead);

void BM_LofWrite(benchmark::State& state) {
  std::string image = LargeImage();
  File_Chunk f(image.data(), image.size());
  for (auto _ : state) {
    char* block = f.MakeBuffer();
    char first = block[0];
    benchmark::DoNotOptimize(first);
    delete[] block;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_LofWrite);

// ---- levels of many rooms

// One room as the demo level has them: a box of 8 corners and 6 textured
// faces with normals and texture coordinates, and its module: header,
// visibility of its neighbours, entry points, flags, two waypoints and a
// map block.
void AddRoom(File_Chunk* root, int i, int rooms) {
  auto* shape = new Shape_Chunk(root);
  ShapeData& s = shape->shape_data;
  const int h = 1000 + i % 7 * 100;
  for (int c = 0; c < 8; ++c) {
    s.points.push_back({(c & 1 ? 1 : -1) * 2000, (c & 4) ? h : 0, (c & 2 ? 1 : -1) * 2000});
    s.point_normals.push_back({0.57f, 0.57f, 0.57f});
  }
  s.num_points = 8;
  s.radius = 3000;
  s.max = {2000, h, 2000};
  s.min = {-2000, 0, -2000};
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (int f = 0; f < 6; ++f) {
    ChunkPoly p;
    p.type = 5;
    p.normal_index = f;
    p.colour = uint32_t(f % 3) | uint32_t(f) << 16;
    p.num_verts = 4;
    std::memcpy(p.vert_ind, faces[f], sizeof p.vert_ind);
    s.polygons.push_back(p);
    s.poly_normals.push_back({0, f < 2 ? 1.0f : 0.0f, f < 2 ? 0.0f : 1.0f});
    ChunkUVList uv;
    uv.num_verts = 4;
    const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::memcpy(uv.uv, square, sizeof uv.uv);
    s.uv_list.push_back(uv);
  }
  s.num_polys = s.num_uvs = 6;
  s.texture_names = {"level\\floor.bmp", "level\\wall.bmp", "level\\ceiling.bmp"};
  s.num_texfiles = 3;
  (new Shape_Header_Chunk(shape))->file_id = i;
  new Shape_Vertex_Chunk(shape);
  new Shape_Vertex_Normal_Chunk(shape);
  new Shape_Polygon_Chunk(shape);
  new Shape_Polygon_Normal_Chunk(shape);
  new Shape_UV_Coord_Chunk(shape);
  new Shape_Texture_Filenames_Chunk(shape);
  (new Shape_Name_Chunk(shape))->name = "room" + std::to_string(i);
  new Shape_Centre_Chunk(shape);

  auto* object = new Object_Chunk(root);
  object->record.location = {i * 4000, 0, 0};
  object->record.orientation = {0, 0, 0, 1};
  object->record.index = i;
  std::snprintf(object->record.name, sizeof object->record.name, "room%d", i);
  (new Object_Header_Chunk(object))->shape_index = i;
  object->LinkToShape(shape);
  auto* module = new Object_Module_Data_Chunk(object);
  auto* visible = new VModule_Array_Chunk(module);
  auto* adjacent = new Adjacent_Module_Entry_Points_Chunk(module);
  for (int k = i - 1; k <= i + 1; ++k) {
    if (k < 0 || k >= rooms) continue;
    visible->modules.push_back({0, 0, 0, k});
    if (k == i) continue;
    Adjacent_Module a;
    a.object_index = k;
    a.entry_point = {k < i ? -2000 : 2000, 0, 0};
    adjacent->adjacent_modules.push_back(a);
  }
  new Module_Flag_Chunk(module);
  auto* waypoints = new Module_Waypoint_Chunk(module);
  for (int k = 0; k < 2; ++k) {
    ChunkWaypoint wp;
    wp.index = k;
    wp.point = {k ? 1000 : -1000, 0, 0};
    wp.corner1 = {wp.point.x - 500, 0, -1000};
    wp.corner2 = {wp.point.x + 500, 1000, 1000};
    wp.links.push_back({1 - k, 0});
    waypoints->waypoints.push_back(wp);
  }
  waypoints->first_group_count = 2;
  auto* map = new Map_Block_Chunk(new Object_Project_Data_Chunk(object));
  std::snprintf(map->short_name, sizeof map->short_name, "r%d", i % 1000);
  map->values[1] = 1;
}

struct Level {
  std::string name;     // relative to the game-data directory
  std::string path;     // on disk
  int64_t unpacked = 0; // bytes of the plain image
};

fs::path DataDir() {
  static fs::path dir = kez_bench::MakeGameDataDir("kez_lof_bench_");
  return dir;
}

const Level& GetLevel(int rooms) {
  static std::map<int, Level> levels;
  auto it = levels.find(rooms);
  if (it != levels.end()) return it->second;
  RegisterAllChunkCreators();
  Level l;
  l.name = "kez_lofs/rooms" + std::to_string(rooms) + ".lof";
  l.path = (DataDir() / l.name).string();
  {
    File_Chunk root(EmptyImage, sizeof EmptyImage);
    // The environment first, as the demo level has it; its name names the objects.
    auto* env = new Environment_Data_Chunk(&root);
    new Environment_Data_Header_Chunk(env);
    (new LOF_Name_Chunk(env))->name = "rooms";
    for (int i = 0; i < rooms; ++i) AddRoom(&root, i, rooms);
    root.WritePackedFile(l.path.c_str());
    l.unpacked = root.chunk_size;
  }
  return levels[rooms] = l;
}

// The peer: the file's bytes read whole and unpacked.
void ReadAndUnpack(const Level& l) {
  FILE* f = std::fopen(l.path.c_str(), "rb");
  if (!f) return;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::unique_ptr<char[]> bytes(new char[size_t(n)]);
  size_t got = std::fread(bytes.get(), 1, size_t(n), f);
  std::fclose(f);
  uint8_t* image = HuffmanUnpackBuffer(bytes.get(), got);
  benchmark::DoNotOptimize(image);
  std::free(image);
}

// Peak heap bytes that loading the level takes, counted by the allocation
// functions below while `Counting` is set.
double LoadPeakBytes(const Level& l) {
  if (!HeapCount::Available) return -1;
  HeapCount::Live = HeapCount::Peak = 0;
  HeapCount::Counting = true;
  {
    File_Chunk f(l.name.c_str());
    if (f.error_code != 0) HeapCount::Peak = -1;
  }
  HeapCount::Counting = false;
  return double(HeapCount::Peak);
}

// Page faults the process has taken so far (memory mapped afresh is
// faulted in page by page, a cost the timings include).
int64_t MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return int64_t(u.ru_minflt);
}

void BM_LofLoadVsReadUnpack(benchmark::State& state) {
  const Level& l = GetLevel(int(state.range(0)));
  bool failed = false;
  int64_t oursFaults = 0, peerFaults = 0, runs = 0;
  kez_bench::TimePair(
      state,
      [&] {
        // The load only; the tree is torn down outside the time.
        int64_t faults = MinorFaults();
        auto t0 = std::chrono::steady_clock::now();
        auto f = std::make_unique<File_Chunk>(l.name.c_str());
        double seconds = kez_bench::Seconds(t0, std::chrono::steady_clock::now());
        oursFaults += MinorFaults() - faults;
        ++runs;
        failed |= f->error_code != 0;
        return seconds;
      },
      [&] {
        int64_t faults = MinorFaults();
        ReadAndUnpack(l);
        peerFaults += MinorFaults() - faults;
      });
  if (failed) state.SkipWithError("the level did not load");
  if (runs > 0) {
    state.counters["ours_faults"] = double(oursFaults) / double(runs);
    state.counters["peer_faults"] = double(peerFaults) / double(runs);
  }
  double peak = LoadPeakBytes(l);
  if (peak >= 0) state.counters["mem_ratio"] = peak / double(l.unpacked);
  state.counters["unpacked_MB"] = double(l.unpacked) / 1e6;
}
BENCHMARK(BM_LofLoadVsReadUnpack)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(64000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The packed stream alone, its blocks taken and no tree built, against the
// same peer: what is left of a load's ratio above this one is the tree's.
void BM_LofStreamVsReadUnpack(benchmark::State& state) {
  const Level& l = GetLevel(int(state.range(0)));
  bool failed = false;
  kez_bench::TimePair(
      state,
      [&] {
        FILE* f = std::fopen(l.path.c_str(), "rb");
        if (!f) {
          failed = true;
          return;
        }
        std::fseek(f, 0, SEEK_END);
        long n = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        PackedChunkStream stream;
        PackedChunkBlock block;
        int64_t bytes = 0;
        if (stream.Begin(f, n))
          while (stream.Next(block)) bytes += block.length;
        benchmark::DoNotOptimize(bytes);
        failed |= stream.Finish() != PackedChunkStream::Sound;
        std::fclose(f);
      },
      [&] { ReadAndUnpack(l); });
  if (failed) state.SkipWithError("the stream did not unpack");
}
BENCHMARK(BM_LofStreamVsReadUnpack)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(64000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
