// Start-up of the game as a whole process, from its start to the last
// start-up log line ("BOOT: LoadSounds done", windowed, on the demo data),
// against `glxinfo -B` (a program that opens a GL context on the same
// display and asks it for its strings). Each pair runs in turn every
// iteration; "ratio" is the median of our time over theirs.
//
// It needs a display and must not hold one itself (a display server whose
// last client leaves may reset, and that is part of what is measured):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/bench_boot
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "pair_timing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Spawns argv with standard output to /dev/null and standard error to a
// pipe (or /dev/null when errFd is null); 0 when it could not start.
pid_t Start(const std::vector<std::string>& args, int* errFd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (errFd && pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errFd)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Environment: ours, without KEZ_DATA (the game would take it over -p).
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "KEZ_DATA=", 9) != 0) env.push_back(*e);
  env.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  if (errFd) {
    close(pipeFds[1]);
    *errFd = pipeFds[0];
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Setup {
  fs::path dir, game, data;
  bool ok = false;
};

const Setup& GetSetup() {
  static Setup s = [] {
    Setup s;
    s.dir = fs::temp_directory_path() / ("kez_boot_bench_" + std::to_string(getpid()));
    s.data = s.dir / "data";
    s.game = s.dir / "nightspire";
    std::error_code ec;
    fs::create_directories(s.data, ec);
    fs::copy_file(KEZ_NIGHTSPIRE_EXE, s.game, ec);
    pid_t made = Start({KEZ_KEZDATA_EXE, "make", s.data.string()}, nullptr);
    s.ok = !ec && made && Wait(made) == 0 && std::getenv("DISPLAY");
    kez_bench::RemoveAtExit(s.dir);
    return s;
  }();
  return s;
}

// Seconds from the start to the line, or -1 when the game ended without it.
double BootSeconds(const Setup& s) {
  int fd = -1;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = Start({s.game.string(), "-w", "-p", s.data.string()}, &fd);
  if (!pid) return -1;
  double seconds = -1;
  std::string seen;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    seen.append(buf, size_t(n));
    if (seen.find("BOOT: LoadSounds done") != std::string::npos) {
      seconds = kez_bench::Seconds(t0, std::chrono::steady_clock::now());
      break;
    }
    if (seen.size() > 65536) seen.erase(0, seen.size() - 256);
  }
  close(fd);
  // With the demo data the game goes on to its menus and waits for a
  // player: once started it is stopped.
  if (seconds >= 0) kill(pid, SIGKILL);
  Wait(pid);
  return seconds;
}

void BM_BootVsGlxinfo(benchmark::State& state) {
  const Setup& s = GetSetup();
  if (!s.ok) {
    state.SkipWithError("needs a display, the game and its demo data");
    return;
  }
  bool failed = false;
  kez_bench::TimePair(
      state,
      [&] {
        // Up to the line; leaving the program afterwards is not counted.
        double boot = BootSeconds(s);
        failed |= boot < 0;
        return boot;
      },
      [&] {
        pid_t pid = Start({"glxinfo", "-B"}, nullptr);
        failed |= !pid || Wait(pid) != 0;
      });
  if (failed) state.SkipWithError("a run failed (is glxinfo installed?)");
}
BENCHMARK(BM_BootVsGlxinfo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
