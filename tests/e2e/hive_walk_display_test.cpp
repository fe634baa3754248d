// The kit's hive in the running game (KEZ_TEST_LEVEL=hive, a fixed random
// seed): from the arena the player turns a quarter toward the proximity
// door (seventeen frames of the Right key at 33 ms a frame), walks through
// it and down the corridors. The level loads, and each AI module the player
// enters gets a trace line with a fresher player trail than the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kit_hive_layout.h"
#include "support/scripted_run.h"
#include "test_support.h"

namespace {

const char* const HiveWalkScript =
    "load press Return\n"
    "9 down Right\n"
    "26 up Right\n"
    "28 log walking\n"
    "28 down Up\n"
    "84 up Up\n"
    "86 press Escape\n"
    "88 press Up\n"
    "90 press Return\n"
    "92 press Down\n"
    "94 press Return\n";

TEST(HiveWalk, ThePlayersTrailRisesInEachAIModuleTheyEnter) {
  // Every creature but the squad, which answers the fights with the
  // Ozraks in the corridors the player walks and would stand in his way.
  kez_test::TempDir data;
  std::string error;
  ASSERT_TRUE(kez_test::CopyKitWithHive(
      data.path(), {"ozraks", "mekrax", "generators", "clutchers", "humans", "vorraks", "missions"}, &error))
      << error;
  // Immortal, run at level start: the hive's Ozraks hunt the player, and
  // this walk is about the trail, not the fight.
  kez_test::WriteFile(data / "startup.cfg", "god\n");
  kez_test::ScriptOptions options;
  options.shots = 0;
  options.dataDir = data.path();
  options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=1234"};
  const kez_test::ScriptedRun r = kez_test::PlayScript(HiveWalkScript, options);
  kez_test::ExpectCleanExit(r);
  EXPECT_GE(kez_test::CountLinesStarting(r.log, "LEVEL: env="), 1);

  std::vector<int> modules;
  std::vector<unsigned> trails;
  for (const std::string& l : r.log) {
    int module = 0;
    unsigned trail = 0;
    if (std::sscanf(l.c_str(), "AI: player in AI module %d trail %u", &module, &trail) == 2) {
      modules.push_back(module);
      trails.push_back(trail);
    }
  }
  // The arena, then (through the door, a module the player may cross
  // between two frames) the first two corridors, in the kit's module order
  // (AI modules are numbered from 1 in it).
  ASSERT_GE(modules.size(), 3u) << "the player did not get through the door";
  EXPECT_EQ(modules[0], kit_hive::Arena + 1);
  for (size_t i = 1; i < modules.size(); ++i) EXPECT_GT(modules[i], modules[i - 1]) << i;
  for (int corridor : {kit_hive::Corridor1, kit_hive::Corridor2})
    EXPECT_NE(std::find(modules.begin(), modules.end(), corridor + 1), modules.end()) << corridor;
  for (size_t i = 1; i < trails.size(); ++i) EXPECT_GT(trails[i], trails[i - 1]) << i;
}

}  // namespace
