// Packing, unpacking and MD5 over a few MB of mixed data (text, records
// of small numbers, runs, noise), as level and save files hold; packing
// and unpacking also as ratios against zlib's deflate and inflate on the
// same content, measured side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "mixed_data.h"
#include "pair_timing.h"
#include "win95/huffman.h"
#include "win95/md5.h"

namespace {

const std::vector<uint8_t>& MixedData() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d = kez_bench::MakeMixedData(4u << 20);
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

namespace {

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in, int level) {
  uLongf size = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, in.data(), uLong(in.size()), level) != Z_OK) return {};
  out.resize(size);
  return out;
}

// Our unpacking against zlib's inflate of the same content (deflated at
// zlib's default level, as gzip stores it).
void BM_UnpackVsInflate(benchmark::State& state) {
  const auto& in = MixedData();
  size_t size = 0;
  uint8_t* image = HuffmanPackBuffer(in.data(), in.size(), &size);
  std::vector<uint8_t> deflated = Deflate(in, Z_DEFAULT_COMPRESSION);
  std::vector<uint8_t> out(in.size());
  kez_bench::TimePair(
      state,
      [&] {
        uint8_t* o = HuffmanUnpackBuffer(image, size);
        benchmark::DoNotOptimize(o);
        std::free(o);
      },
      [&] {
        uLongf n = uLongf(out.size());
        uncompress(out.data(), &n, deflated.data(), uLong(deflated.size()));
        benchmark::DoNotOptimize(out.data());
      });
  std::free(image);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_UnpackVsInflate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Our packing against zlib's deflate at level 1 (gzip -1).
void BM_PackVsDeflate1(benchmark::State& state) {
  const auto& in = MixedData();
  std::vector<uint8_t> out(compressBound(uLong(in.size())));
  kez_bench::TimePair(
      state,
      [&] {
        uint8_t* image = HuffmanPackBuffer(in.data(), in.size());
        benchmark::DoNotOptimize(image);
        std::free(image);
      },
      [&] {
        uLongf n = uLongf(out.size());
        compress2(out.data(), &n, in.data(), uLong(in.size()), 1);
        benchmark::DoNotOptimize(out.data());
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_PackVsDeflate1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
