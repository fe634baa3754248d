// The kit's hangar in the running game (KEZ_TEST_LEVEL=hangar, a fixed
// random seed, 640x480): the player, shut in the locker, looks out through
// its window at the queen in the pit once the level's light is up, turns
// back and works the lever of the lower hatch in front of them. With both
// hatches open the airlock blows; the queen goes down the shaft and dies
// there, the level is complete, its page comes up and a key leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "support/scripted_run.h"

namespace {

// The mouse's 370 turns the start's view about 55 degrees right, onto the
// window with the queen just left of the view's middle; the same back
// faces the lever again.
const char* const HangarAirlockScript =
    "load press Return\n"
    "6 mouse 370 0\n"
    "40 shot\n"
    "41 mouse -370 0\n"
    "44 log lever\n"
    "44 press Space\n"
    "634 log page\n"
    "654 press X\n"
    "694 press Escape\n";

// What a region's pixels show, rows counted from the top: the share
// (percent) of bricks, well redder than blue, and the count of the
// untextured models' dark olive (no blue, red and green alike), which the
// queen's sections and the hatches are drawn in.
struct RegionCounts {
  int brick = 0, olive = 0;
};
RegionCounts CountRegion(const kez_test::Picture& p, int x0, int x1, int row0, int row1) {
  int brick = 0, olive = 0, all = 0;
  for (int row = row0; row < row1; ++row)
    for (int x = x0; x < x1; ++x, ++all) {
      const uint8_t* bgr = p.At(x, p.height - 1 - row);
      const int b = bgr[0], g = bgr[1], r = bgr[2];
      olive += b <= 2 && r >= 8 && std::abs(r - g) <= 3;
      if (std::max({r, g, b}) >= 40) brick += r > b + 8;
    }
  return {brick * 100 / all, olive};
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
  // Before the lever: through the window, a slot left of the view's
  // middle, the queen stands far off on the pit's floor, her sections olive
  // against its far wall above the lower hatch's edge; the locker's walls
  // either side of the window are bricks.
  kez_test::Picture before;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &before));
  ASSERT_EQ(before.width, 640);
  ASSERT_EQ(before.height, 480);
  EXPECT_GT(CountRegion(before, 262, 300, 244, 300).olive, 60) << "the queen through the window";
  for (auto [x0, x1] : {std::pair{100, 230}, std::pair{380, 560}}) {
    const RegionCounts wall = CountRegion(before, x0, x1, 100, 250);
    EXPECT_GT(wall.brick, 60) << "the locker's wall at " << x0;
    EXPECT_EQ(wall.olive, 0) << "the locker's wall at " << x0;
  }
  EXPECT_EQ(kez_test::CountLinesStarting(r.log, "NPC: queen queen dies"), 1);
  kez_test::ExpectLeftCompletedLevel(r);
}

}  // namespace
