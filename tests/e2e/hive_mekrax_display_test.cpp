// The kit's hive in the running game (KEZ_TEST_LEVEL=hive, a fixed random
// seed, 640x480) with only its Mekrax: a Vorrak player runs into the lair
// and stands before it. It powers up, lights its LED and burns him with its
// red beams; he runs back out, and it goes home and powers down.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace hive_mekrax_test {

using kez_test::FrameOfLine;

// Pixels of the beams' and the lit LED's red: red strong, green and blue
// weak.
int RedPixels(const std::string& bmp) {
  kez_test::Picture p;
  if (!kez_test::ReadBmp(bmp, &p)) return -1;
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* bgr = p.At(x, y);
      n += bgr[2] > 150 && bgr[1] < 90 && bgr[0] < 90;
    }
  return n;
}

// He turns to the corridors, runs into the lair and stops; a picture once
// it has powered up and fires; he runs back out into the corridors, where
// he waits while it follows, gives up, goes home and powers down.
const char* const MekraxScript =
    "load press Return\n"
    "10 mouse 510 0\n"
    "12 down Up\n"
    "78 up Up\n"
    "300 log burning\n"
    "300 shot\n"
    "302 mouse 1020 0\n"
    "304 down Up\n"
    "334 up Up\n"
    "1000 press Escape\n"
    "1002 press Up\n"
    "1004 press Return\n"
    "1006 press Down\n"
    "1008 press Return\n";

TEST(HiveMekrax, AVorrakBeforeTheLairsMekraxWakesItItBurnsHimAndAfterHeLeavesItPowersDownAtHome) {
  kez_test::TempDir data;
  std::string error;
  ASSERT_TRUE(kez_test::CopyKitWithHive(data.path(), {"mekrax"}, &error)) << error;
  // Immortal: the beams would kill him before he leaves.
  kez_test::WriteFile(data / "startup.cfg", "god\n");
  kez_test::ScriptOptions options;
  options.species = "vorrak";
  options.shots = 1;
  options.screen = "640x480";
  options.dataDir = data.path();
  options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=1234"};
  const kez_test::ScriptedRun r = kez_test::PlayScript(MekraxScript, options);
  kez_test::ExpectCleanExit(r);
  const std::string self = "NPC: mekrax lairmekr ";
  const int powerUp = FrameOfLine(r.log, self + "state 5");
  const int burning = FrameOfLine(r.log, "SCRIPT: burning");
  ASSERT_GT(powerUp, 0);
  EXPECT_LT(powerUp, burning);
  // Its beams take health off him while he stands before it.
  const std::vector<int> health = kez_test::HealthByFrame(r.log);
  ASSERT_GT(int(health.size()), burning);
  EXPECT_LT(health[size_t(burning)], health[0]);
  // The lit LED and the red beams.
  ASSERT_EQ(r.shots.size(), 1u);
  EXPECT_GT(RedPixels(r.shots[0]), 50);
  // Once he has gone it powers down, then lies inactive.
  const int powerDown = FrameOfLine(r.log, self + "state 6", burning);
  ASSERT_GT(powerDown, burning);
  const int homeward = FrameOfLine(r.log, self + "state 3", burning);
  EXPECT_GT(homeward, burning);
  EXPECT_LT(homeward, powerDown);
  EXPECT_GT(FrameOfLine(r.log, self + "state 4", powerDown), powerDown);
}

}  // namespace hive_mekrax_test
