// The kit's hangar in the running game (KEZ_TEST_LEVEL=hangar, a fixed
// random seed, 640x480): the player, shut in the locker, looks out through
// its window onto the hall once the level's light is up, turns back and
// works the lever of the lower hatch in front of them. With both hatches
// open the airlock blows; the queen goes down the shaft and dies there, the
// level is complete, its page comes up and a key leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "support/scripted_run.h"

namespace {

// The mouse's 300 turns the start's view about 45 degrees right, onto the
// window; the same back faces the lever again.
const char* const HangarAirlockScript =
    "load press Return\n"
    "6 mouse 300 0\n"
    "40 shot\n"
    "41 mouse -300 0\n"
    "44 log lever\n"
    "44 press Space\n"
    "634 log page\n"
    "654 press X\n"
    "694 press Escape\n";

// The share (percent) of a region's pixels that are the hall's or the
// locker's. The locker's bricks are well redder than blue; the hall seen
// through the window, its floor, far wall and ceiling in the light, bluer
// than red. Rows count from the top.
struct Shares {
  int hall = 0, brick = 0;
};
Shares RegionShares(const kez_test::Picture& p, int x0, int x1, int row0, int row1) {
  int hall = 0, brick = 0, all = 0;
  for (int row = row0; row < row1; ++row)
    for (int x = x0; x < x1; ++x, ++all) {
      const uint8_t* bgr = p.At(x, p.height - 1 - row);
      const int b = bgr[0], g = bgr[1], r = bgr[2];
      if (std::max({r, g, b}) < 40) continue;
      hall += b > r + 8;
      brick += r > b + 8;
    }
  return {hall * 100 / all, brick * 100 / all};
}

TEST(HangarAirlock, TheQueenIsBlownOutAndTheLevelEnds) {
  kez_test::ScriptOptions options;
  options.shots = 1;
  options.screen = "640x480";
  options.env = {"KEZ_TEST_LEVEL=hangar", "KEZ_RANDOM_SEED=1234"};
  const kez_test::ScriptedRun r = kez_test::PlayScript(HangarAirlockScript, options);
  kez_test::ExpectCleanExit(r);
  EXPECT_GE(kez_test::CountLinesStarting(r.log, "LEVEL: env="), 1);
  ASSERT_EQ(r.shots.size(), 1u);
  // Before the lever: the window, a narrow slot at the view's middle, shows
  // the lit hall; the locker's walls either side of it are bricks. (The
  // queen stands in the pit far below the hall's floor, out of the
  // locker's sight.)
  kez_test::Picture before;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &before));
  ASSERT_EQ(before.width, 640);
  ASSERT_EQ(before.height, 480);
  const Shares window = RegionShares(before, 308, 340, 110, 370);
  EXPECT_GT(window.hall, 40) << "the hall through the window";
  EXPECT_LT(window.brick, 5) << "the hall through the window";
  for (auto [x0, x1] : {std::pair{150, 280}, std::pair{380, 560}}) {
    const Shares wall = RegionShares(before, x0, x1, 100, 250);
    EXPECT_GT(wall.brick, 60) << "the locker's wall at " << x0;
    EXPECT_LT(wall.hall, 5) << "the locker's wall at " << x0;
  }
  EXPECT_EQ(kez_test::CountLinesStarting(r.log, "NPC: queen queen dies"), 1);
  kez_test::ExpectLeftCompletedLevel(r);
}

}  // namespace
