// The profile list rebuilt over 50 profile files, as the profile menu does
// whenever it opens: the target is 10 ms, inside one 16.7-ms menu frame.
// One profile written through its temporary file: the target is 1 ms. On
// ext4 the rename over the old file starts the new one's writeback, so
// that figure follows the disk; TMPDIR=/dev/shm shows the program's own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_files.h"
#include "frontend/profiles.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

constexpr int ProfileFiles = 50;

// A game-data directory whose user_profiles/ holds 50 profiles written by
// the program, made once.
struct Folder {
  std::string path;
  bool ok = false;
  Folder() {
    Log_SetBackend(&QuietLog);
    path = kez_bench::MakeGameDataDir("kez-profiles-").string();
    static KEZ_USER_PROFILE profile;
    ok = true;
    for (int i = 0; i < ProfileFiles && ok; ++i) {
      profile = KEZ_USER_PROFILE{};
      std::snprintf(profile.Name, sizeof profile.Name, "Player %d", i);
      UserProfile_SetDefaults(&profile);
      ok = UserProfile_WriteFile(&profile) == 1;
    }
  }
};

const Folder& TheFolder() {
  static Folder folder;
  return folder;
}

void BM_ProfileListRebuild(benchmark::State& state) {
  if (!TheFolder().ok) {
    state.SkipWithError("the profile files could not be made");
    return;
  }
  for (auto _ : state) {
    UserProfiles_LoadList();
    benchmark::DoNotOptimize(Profiles_Count());
  }
  state.counters["profiles"] = Profiles_Count();
  ProfileList_Destroy();
}
BENCHMARK(BM_ProfileListRebuild)->Unit(benchmark::kMillisecond);

void BM_ProfileWrite(benchmark::State& state) {
  if (!TheFolder().ok) {
    state.SkipWithError("the profile files could not be made");
    return;
  }
  static KEZ_USER_PROFILE profile;
  profile = KEZ_USER_PROFILE{};
  std::strcpy(profile.Name, "Player 0");
  UserProfile_SetDefaults(&profile);
  for (auto _ : state) benchmark::DoNotOptimize(UserProfile_WriteFile(&profile));
}
BENCHMARK(BM_ProfileWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
