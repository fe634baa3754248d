// The data kit's byte tools as whole processes against the system's own on
// a 64 MiB file of mixed data: `kezdata unpack` against `gzip -dc`,
// `kezdata pack` against `gzip -1`, `kezdata md5` against `md5sum`. Each
// pair runs in turn every iteration; "ratio" is the median of our time
// over theirs, "mem_ratio" our peak resident memory over the bytes read
// and written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mixed_data.h"
#include "bench_files.h"
#include "pair_timing.h"

// Runs each tool as a child process and takes its wall time, exit status and peak memory. The
// input files are made once, on first use, and every benchmark then hands two command lines to one
// shared routine that times them as a pair. A child that cannot start, is killed or exits non-zero
// turns the benchmark into an error instead of a figure.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  double seconds = 0;
  double peakBytes = 0;
  // Stays -1 if the process never started or was ended by a signal, so a test against 0 catches
  // both.
  int status = -1;
};

// Runs argv with standard output to outPath (or /dev/null).
Run Spawn(const std::vector<std::string>& args, const std::string& outPath = "/dev/null") {
  std::vector<char*> argv;
  // The pointers reach into args, which outlives the child's start; the null after them ends the
  // list, as posix_spawnp requires.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Run r;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this child alone, where getrusage with RUSAGE_CHILDREN would give
    // the largest of all children so far.
    wait4(pid, &status, 0, &usage);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux reports ru_maxrss in KiB: 2048 becomes 2097152 bytes.
    r.peakBytes = double(usage.ru_maxrss) * 1024.0;
  }
  // The time covers process start and exit as well as the tool's work.
  r.seconds = kez_bench::Seconds(t0, std::chrono::steady_clock::now());
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

struct Files {
  fs::path dir, plain, packed, gzipped;
  bool ok = false;
};

const Files& GetFiles() {
  static Files f = [] {
    Files f;
    // The process id keeps two runs at once out of each other's folder.
    f.dir = fs::temp_directory_path() / ("kez_tools_bench_" + std::to_string(getpid()));
    fs::create_directories(f.dir);
    f.plain = f.dir / "mixed.bin";
    f.packed = f.dir / "mixed.pak";
    f.gzipped = f.dir / "mixed.gz";
    std::vector<uint8_t> data = kez_bench::MakeMixedData(64u << 20);
    // Makes the size exactly 67108864 bytes, whatever length the generator returned.
    data.resize(64u << 20);
    if (FILE* out = std::fopen(f.plain.c_str(), "wb")) {
      std::fwrite(data.data(), 1, data.size(), out);
      std::fclose(out);
    }
    // The pack tool is given its output path, while gzip -c writes to standard output, which Spawn
    // sends to the file.
    f.ok = Spawn({KEZ_KEZDATA_EXE, "pack", f.plain, f.packed}).status == 0 &&
           Spawn({"gzip", "-c", f.plain}, f.gzipped).status == 0;
    kez_bench::RemoveAtExit(f.dir);
    return f;
  }();
  return f;
}

// Times the pair; ours' peak memory goes over ioBytes into "mem_ratio".
void ToolPair(benchmark::State& state, const std::vector<std::string>& ours, const std::string& oursOut,
              const std::vector<std::string>& peer, const std::string& peerOut, double ioBytes) {
  if (!GetFiles().ok) {
    state.SkipWithError("cannot make the input files (kezdata and gzip needed)");
    return;
  }
  std::vector<double> peaks;
  bool failed = false;
  kez_bench::TimePair(
      state,
      [&] {
        Run r = Spawn(ours, oursOut);
        // Failures accumulate, so one bad run on either side marks the whole benchmark.
        failed |= r.status != 0;
        peaks.push_back(r.peakBytes);
      },
      [&] { failed |= Spawn(peer, peerOut).status != 0; });
  if (failed) state.SkipWithError("a run failed");
  // Passing 0 for ioBytes leaves the counter out.
  if (ioBytes > 0) state.counters["mem_ratio"] = kez_bench::Median(peaks) / ioBytes;
}

void BM_UnpackVsGzipD(benchmark::State& state) {
  const Files& f = GetFiles();
  std::string out = (f.dir / "out.kez").string();
  std::error_code ec;
  // With an error code, file_size does not throw on a missing file; ToolPair stops on ok before
  // the bad sum is used.
  double io = double(fs::file_size(f.packed, ec)) + double(fs::file_size(f.plain, ec));
  ToolPair(state, {KEZ_KEZDATA_EXE, "unpack", f.packed, out}, "/dev/null", {"gzip", "-dc", f.gzipped},
           (f.dir / "out.gz").string(), io);
}
BENCHMARK(BM_UnpackVsGzipD)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_PackVsGzip1(benchmark::State& state) {
  const Files& f = GetFiles();
  ToolPair(state, {KEZ_KEZDATA_EXE, "pack", f.plain, (f.dir / "out.pak").string()}, "/dev/null",
           {"gzip", "-1", "-c", f.plain}, (f.dir / "out1.gz").string(), 0);
}
BENCHMARK(BM_PackVsGzip1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_Md5VsMd5sum(benchmark::State& state) {
  const Files& f = GetFiles();
  ToolPair(state, {KEZ_KEZDATA_EXE, "md5", f.plain}, "/dev/null", {"md5sum", f.plain}, "/dev/null", 0);
}
BENCHMARK(BM_Md5VsMd5sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
