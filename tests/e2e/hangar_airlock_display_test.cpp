// The kit's hangar in the running game (KEZ_TEST_LEVEL=hangar, a fixed
// random seed, 640x480): the player, shut in the locker, works the lever of
// the lower hatch in front of them. With both hatches open the airlock
// blows; the queen goes down the shaft and dies there, the level is
// complete, its page comes up and a key leaves it.
#include <gtest/gtest.h>

#include "support/scripted_run.h"

namespace {

const char* const HangarAirlockScript =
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
  const kez_test::ScriptedRun r = kez_test::PlayScript(HangarAirlockScript, options);
  kez_test::ExpectCleanExit(r);
  EXPECT_GE(kez_test::CountLinesStarting(r.log, "LEVEL: env="), 1);
  ASSERT_EQ(r.shots.size(), 1u);
  EXPECT_FALSE(r.shots[0].empty());
  EXPECT_EQ(kez_test::CountLinesStarting(r.log, "NPC: queen queen dies"), 1);
  kez_test::ExpectLeftCompletedLevel(r);
}

}  // namespace
