// The kit's hive in the running game (KEZ_TEST_LEVEL=hive, a fixed random
// seed, 640x480), played on a copy of the kit whose hive holds only the
// creatures a run is about: the Ozraks and their generators would hunt the
// player down the corridors and fight in the lair.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

using kez_test::FrameOfLine;

// The share (percent) of the view's middle third covered by the clutcher
// held on the face: its brown body in the lair's light, red and green
// alike and well above blue.
int ClutcherShare(const std::string& bmp) {
  kez_test::Picture p;
  if (!kez_test::ReadBmp(bmp, &p)) return -1;
  int n = 0, all = 0;
  for (int row = p.height / 3; row < p.height * 2 / 3; ++row)
    for (int x = p.width / 3; x < p.width * 2 / 3; ++x, ++all) {
      const uint8_t* bgr = p.At(x, p.height - 1 - row);
      const int b = bgr[0], g = bgr[1], r = bgr[2];
      n += b + 10 <= r && b + 10 <= g && std::abs(r - g) <= 4;
    }
  return all ? n * 100 / all : -1;
}

// The marine turns to the corridors and runs into the lair past the awake
// clutcher, which winds up and leaps; he stops a little way in and it takes
// his face. The first picture while it holds on, the second once it has
// died and faded.
const char* const ClutcherScript =
    "load press Return\n"
    "9 down Right\n"
    "26 up Right\n"
    "28 down Up\n"
    "110 up Up\n"
    "200 log held\n"
    "200 shot\n"
    "418 log gone\n"
    "418 shot\n"
    "420 press Escape\n"
    "422 press Up\n"
    "424 press Return\n"
    "426 press Down\n"
    "428 press Return\n";

TEST(HiveLair, TheClutcherLeapsOntoTheMarinesFaceBitesFourTimesASecondAndDiesAfterFiveSeconds) {
  kez_test::TempDir data;
  std::string error;
  ASSERT_TRUE(kez_test::CopyKitWithHive(data.path(), {"clutchers"}, &error)) << error;
  // Immortal: the bites would kill the marine long before the hold ends.
  kez_test::WriteFile(data / "startup.cfg", "god\n");
  kez_test::ScriptOptions options;
  options.shots = 2;
  options.screen = "640x480";
  options.dataDir = data.path();
  options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=1234"};
  const kez_test::ScriptedRun r = kez_test::PlayScript(ClutcherScript, options);
  kez_test::ExpectCleanExit(r);
  ASSERT_EQ(kez_test::CountLines(r.log, "SCRIPT: gone"), 1);

  // Wound up, leaping, holding on, dead; the dormant one never stirs.
  const std::string self = "NPC: clutcher lair_clutch ";
  const int windUp = FrameOfLine(r.log, self + "state 7"), leap = FrameOfLine(r.log, self + "state 6");
  const int hold = FrameOfLine(r.log, self + "state 1"), dies = FrameOfLine(r.log, self + "dies");
  ASSERT_GT(windUp, 0);
  EXPECT_LE(windUp, leap);
  EXPECT_LT(leap, hold);
  EXPECT_LT(hold, FrameOfLine(r.log, "SCRIPT: held"));
  EXPECT_EQ(FrameOfLine(r.log, self + "state 4"), dies);
  EXPECT_EQ(kez_test::CountLinesStarting(r.log, self + "dies"), 1);
  EXPECT_EQ(kez_test::CountLinesStarting(r.log, "NPC: clutcher lair_clutch_d "), 0);
  // Five seconds of 33 ms frames.
  EXPECT_NEAR(dies - hold, 152, 1);

  // Untouched until the hold; then a bite every quarter second (8 frames
  // of 33 ms, or 7) until the marine has no health left.
  const std::vector<int> health = kez_test::HealthByFrame(r.log);
  ASSERT_GT(int(health.size()), dies);
  std::vector<int> bites;
  for (int f = 1; f < int(health.size()); ++f)
    if (health[f] < health[f - 1]) bites.push_back(f);
  ASSERT_GE(bites.size(), 2u);
  EXPECT_GT(bites[0], hold);
  EXPECT_LE(bites[0], hold + 9);
  for (size_t i = 1; i < bites.size(); ++i) {
    EXPECT_GE(bites[i] - bites[i - 1], 7) << i;
    EXPECT_LE(bites[i] - bites[i - 1], 8) << i;
  }
  EXPECT_EQ(health[0], 100 * 65536);

  ASSERT_EQ(r.shots.size(), 2u);
  EXPECT_GT(ClutcherShare(r.shots[0]), 90) << "held on the face";
  EXPECT_LT(ClutcherShare(r.shots[1]), 20) << "gone";
}

}  // namespace
