// The hive's humans on their missions in the running game (KEZ_TEST_LEVEL=
// hive, a fixed random seed, 320x240), on a copy of the kit whose hive
// holds only its humans. The marine player is nobody's target; he runs
// through the door toward the corridors, where the wanderer walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace hive_missions_display_test {

const char* const WalkScript =
    "load press Return\n"
    "9 down Right\n"
    "26 up Right\n"
    "28 down Up\n"
    "110 up Up\n"
    "240 shot\n"
    "242 press Escape\n"
    "244 press Up\n"
    "246 press Return\n"
    "248 press Down\n"
    "250 press Return\n";

TEST(HiveMissions, EveryMissionHumanEntersItsStatesWhileTheMarineWalksTheHive) {
  kez_test::TempDir data;
  std::string error;
  ASSERT_TRUE(kez_test::CopyKitWithHive(data.path(), {"missions"}, &error)) << error;
  // The player is not what this is about.
  kez_test::WriteFile(data / "startup.cfg", "god\n");
  kez_test::ScriptOptions options;
  options.shots = 1;
  options.screen = "320x240";
  options.dataDir = data.path();
  options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=88"};
  const kez_test::ScriptedRun r = kez_test::PlayScript(WalkScript, options);
  kez_test::ExpectCleanExit(r);
  for (const char* name : {"wanderer", "guard", "localguard", "noncombat", "pathfinder"}) {
    SCOPED_TRACE(name);
    EXPECT_GE(kez_test::CountLinesStarting(r.log, std::string("NPC: marine ") + name + " state "), 1);
  }
  EXPECT_EQ(kez_test::CountLines(r.log, "This assert is a busted adjacency!"), 0);
  EXPECT_EQ(r.shots.size(), 1u);
}

}  // namespace hive_missions_display_test
