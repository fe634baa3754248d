// Eight players on one machine, as the network test's run A plays them:
// eight kezheadless processes (built beside this program) on the local
// network, the kit's capstone deathmatch played for its full minute (the
// score limit set out of reach). Reported from their reports: session
// bytes sent a second by the host and by a client, and the host's median
// CPU a frame of play (getrusage over each frame), beside the single-player
// temple frame of bench_game_frame (about 50 us). The targets: the host at
// most 1 ms a frame; at most 10 KB/s sent by a client and 250 KB/s by the
// host at 30 frames a second. The argument is how often a second each
// process sends its frame's messages: 30 (every frame) or 15 (the slow
// links' 1/15 s send interval). Each row plays five games; read the
// figures from its median row.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"

namespace {

namespace fs = std::filesystem;

pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& err) {
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* e = std::freopen(err.c_str(), "w", stderr);
    (void)e;
    if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
    for (const std::string& kv : env) {
      const size_t eq = kv.find('=');
      setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double Field(const std::string& report, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(report, m, std::regex("\n" + key + " ([0-9.]+)"))) return 0;
  return std::stod(m[1].str());
}

void BM_EightPlayersOnTheLocalNetwork(benchmark::State& state) {
  // Each row its own directory: a row must never read the last row's
  // stderr (its discovery port) or reports.
  const fs::path dir = fs::temp_directory_path() /
                       ("kez_net_game_bench_" + std::to_string(getpid()) + "_" + std::to_string(state.range(0)));
  kez_bench::RemoveAtExit(dir);
  const fs::path kit = dir / "kit";
  if (std::system((std::string(KEZ_KEZDATA_EXE) + " make " + kit.string() + " >/dev/null").c_str()) != 0) {
    state.SkipWithError("kezdata make failed");
    return;
  }
  {
    // The score limit out of reach: the game plays its whole minute.
    std::fstream cfg(kit / "mpconfig" / "capstone.cfg", std::ios::in | std::ios::out | std::ios::binary);
    const int32_t limit = 1000000;
    cfg.seekp(8);
    cfg.write(reinterpret_cast<const char*>(&limit), 4);
  }
  const std::string headless = (fs::path(KEZ_KEZDATA_EXE).parent_path() / "kezheadless").string();
  const std::string rate = std::to_string(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {  // never read an earlier iteration's files
      fs::remove(dir / ("err" + std::to_string(i)));
      fs::remove(dir / ("report" + std::to_string(i)));
    }
    std::vector<pid_t> pids;
    const std::vector<std::string> common = {"ALSOFT_DRIVERS=null", "KEZ_RELAY=", "KEZ_NET_PORTS=0,0",
                                             "KEZ_NET_AUTOPILOT=duel"};
    auto start = [&](int i, const std::string& how, std::vector<std::string> env) {
      const fs::path copy = dir / ("kit" + std::to_string(i));
      fs::remove_all(copy);  // the last run's copy
      fs::copy(kit, copy, fs::copy_options::recursive);
      env.insert(env.end(), common.begin(), common.end());
      env.push_back("KEZ_NET_START=" + how);
      pids.push_back(Start({headless, "--data", copy.string(), "--log", copy.string(), "--report",
                            (dir / ("report" + std::to_string(i))).string(), "--seed", std::to_string(i + 1), "--send-rate", rate},
                           env, dir / ("err" + std::to_string(i))));
    };
    start(0, "host capstone marine 8 Ann", {});
    std::smatch m;
    std::string err;
    for (int k = 0; k < 600; ++k) {
      err = Slurp(dir / "err0");
      if (std::regex_search(err, m, std::regex("discovery on ([0-9]+)"))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (m.size() != 2) {
      state.SkipWithError("the host did not start");
      for (pid_t p : pids) kill(p, SIGKILL);
      for (pid_t p : pids) waitpid(p, nullptr, 0);
      return;
    }
    for (int i = 1; i < 8; ++i)
      start(i, "lan marine P" + std::to_string(i), {"KEZ_NET_QUERY=127.0.0.1:" + m[1].str()});
    for (pid_t p : pids) waitpid(p, nullptr, 0);
  }
  for (const char* report : {"report0", "report1"}) {
    if (!fs::exists(dir / report)) {
      state.SkipWithError((std::string(report) + " missing: the game did not finish").c_str());
      return;
    }
  }
  const std::string host = "\n" + Slurp(dir / "report0"), client = "\n" + Slurp(dir / "report1");
  const double hostSeconds = Field(host, "frames") / 30.0, clientSeconds = Field(client, "frames") / 30.0;
  state.counters["host_KB_sent_per_s"] = hostSeconds > 0 ? Field(host, "sent") / 1024.0 / hostSeconds : 0;
  state.counters["client_KB_sent_per_s"] = clientSeconds > 0 ? Field(client, "sent") / 1024.0 / clientSeconds : 0;
  state.counters["host_cpu_us_per_frame_median"] = Field(host, "cpu_us_median");
  // The game thread alone (the sound mixer's thread left out), and its
  // split between user and system time (means: the split is tick-sampled).
  state.counters["host_thread_cpu_us_per_frame_median"] = Field(host, "thread_cpu_us_median");
  state.counters["host_thread_user_us_per_frame_mean"] = Field(host, "thread_user_us_mean");
  state.counters["host_thread_system_us_per_frame_mean"] = Field(host, "thread_system_us_mean");
  state.counters["host_retransmissions"] = Field(host, "retransmissions");
}
// One game's median moves by a fifth from game to game (what the host
// happens to see, how eight processes fall on the cores), so each row
// plays five and its figures are read from the median row.
BENCHMARK(BM_EightPlayersOnTheLocalNetwork)
    ->Arg(30)
    ->Arg(15)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
