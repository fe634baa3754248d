// Packing, unpacking and MD5 over a few MB of mixed data (text, records
// of small numbers, runs, noise), as level and save files hold.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "win95/huffman.h"
#include "win95/md5.h"

namespace {

const std::vector<uint8_t>& MixedData() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d;
    std::mt19937 rng(42);
    while (d.size() < (4u << 20)) {
      switch (rng() % 4) {
        case 0: {  // text
          std::string line = "object " + std::to_string(rng() % 5000) + " module temple_" +
                             std::to_string(rng() % 40) + " strategy door flags 0x" + std::to_string(rng() % 256) + "\n";
          d.insert(d.end(), line.begin(), line.end());
          break;
        }
        case 1:  // little-endian records of small values
          for (int i = 0; i < 64; ++i) {
            uint32_t v = rng() % 2048;
            for (int b = 0; b < 4; ++b) d.push_back(uint8_t(v >> (8 * b)));
          }
          break;
        case 2:  // a run
          d.insert(d.end(), 64 + rng() % 256, uint8_t(rng() % 4 == 0 ? 0xFF : 0));
          break;
        default:  // noise
          for (int i = 0; i < 96; ++i) d.push_back(uint8_t(rng()));
      }
    }
    // Saved for comparisons with other tools on the same content.
    if (const char* path = std::getenv("KEZ_BENCH_DUMP")) {
      if (FILE* f = std::fopen(path, "wb")) {
        std::fwrite(d.data(), 1, d.size(), f);
        std::fclose(f);
      }
    }
    return d;
  }();
  return data;
}

void BM_HuffmanPack(benchmark::State& state) {
  const auto& in = MixedData();
  for (auto _ : state) {
    size_t size = 0;
    uint8_t* image = HuffmanPackBuffer(in.data(), in.size(), &size);
    benchmark::DoNotOptimize(image);
    std::free(image);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_HuffmanPack)->Unit(benchmark::kMillisecond);

void BM_HuffmanUnpack(benchmark::State& state) {
  const auto& in = MixedData();
  size_t size = 0;
  uint8_t* image = HuffmanPackBuffer(in.data(), in.size(), &size);
  state.counters["ratio"] = double(size) / double(in.size());
  for (auto _ : state) {
    uint8_t* out = HuffmanUnpackBuffer(image, size);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  std::free(image);
  // Measured in unpacked bytes, as `gzip -d` throughput is.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_HuffmanUnpack)->Unit(benchmark::kMillisecond);

void BM_Md5(benchmark::State& state) {
  const auto& in = MixedData();
  uint8_t digest[16];
  for (auto _ : state) {
    Md5_Digest(in.data(), in.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond);

}  // namespace
