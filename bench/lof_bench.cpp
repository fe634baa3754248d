// Reading and writing a LOF image of many small chunks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/smallchunks.h"

static std::string LargeImage() {
  RegisterAllChunkCreators();
  static const char empty[12] = {'U', 'L', 'V', 'I', 'N', 'F', 'F', '2', 12, 0, 0, 0};
  File_Chunk root(empty, sizeof empty);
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

static void BM_LofRead(benchmark::State& state) {
  std::string image = LargeImage();
  for (auto _ : state) {
    File_Chunk f(image.data(), image.size());
    benchmark::DoNotOptimize(f.children);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_LofRead);

static void BM_LofWrite(benchmark::State& state) {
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
