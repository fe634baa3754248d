// The kit's hangar in the running game (KEZ_TEST_LEVEL=hangar, a fixed
// random seed, 640x480): the player, shut in the locker, works the lever of
// the lower hatch in front of them. With both hatches open the airlock
// blows; the queen goes down the shaft and dies there, the level is
// complete, its page comes up and a key leaves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_run.h"

namespace {

const char* const Script =
    "load press Return\n"
    "5 shot\n"
    "10 log lever\n"
    "10 press Space\n"
    "600 log page\n"
    "620 press X\n"
    "660 press Escape\n";

TEST(HangarAirlock, TheQueenIsBlownOutAndTheLevelEnds) {
  kez_test::ScriptOptions options;
  options.shots = 1;
  options.screen = "640x480";
  options.env = {"KEZ_TEST_LEVEL=hangar", "KEZ_RANDOM_SEED=1234"};
  const kez_test::ScriptedRun r = kez_test::PlayScript(Script, options);
  kez_test::ExpectCleanExit(r);
  EXPECT_GE(kez_test::CountLinesStarting(r.log, "LEVEL: env="), 1);
  ASSERT_EQ(r.shots.size(), 1u);
  EXPECT_FALSE(r.shots[0].empty());
  EXPECT_EQ(kez_test::CountLinesStarting(r.log, "NPC: queen queen dies"), 1);
  std::vector<std::string> exits;
  for (const std::string& l : r.log)
    if (l.rfind("EXIT: ", 0) == 0) exits.push_back(l);
  EXPECT_EQ(exits, (std::vector<std::string>{"EXIT: completed-level stats screen took a key - leaving the level",
                                              "EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=1)",
                                              "EXIT: returning from main"}));
}

}  // namespace
