// The kit's hive in the running game (KEZ_TEST_LEVEL=hive, a fixed random
// seed, 640x480) with only its humans: the marine runs down the corridors
// and stops in the fourth, looking down the fifth, the firing range, where
// its six humans stand in their rows' hierarchies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace hive_range_test {

// The marine turns to the corridors, runs and stops short of the range;
// a picture down it.
const char* const RangeScript =
    "load press Return\n"
    "10 mouse 600 0\n"
    "12 down Up\n"
    "65 up Up\n"
    "100 log range\n"
    "100 shot\n"
    "102 press Escape\n"
    "104 press Up\n"
    "106 press Return\n"
    "108 press Down\n"
    "110 press Return\n";

// Pixels of the humans' olive in the corridor's dim light (red and green
// alike, blue near none) in the box x0..x1, rows row0..row1 from the top.
int HumanPixels(const kez_test::Picture& p, int x0, int x1, int row0, int row1) {
  int n = 0;
  for (int row = row0; row < row1; ++row)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* bgr = p.At(x, p.height - 1 - row);
      n += bgr[0] <= 2 && bgr[2] >= 8 && std::abs(int(bgr[2]) - int(bgr[1])) <= 3;
    }
  return n;
}

// The last "PLAYER: at" position before the line starting with prefix.
bool PlayerBefore(const std::vector<std::string>& log, const std::string& prefix, int* x, int* z) {
  bool found = false;
  for (const std::string& l : log) {
    if (l.rfind(prefix, 0) == 0) return found;
    int y;
    if (std::sscanf(l.c_str(), "PLAYER: at %d %d %d", x, &y, z) == 3) found = true;
  }
  return false;
}

TEST(HiveRange, TheMarineLooksDownTheFiringRangeAtItsSixHumans) {
  kez_test::TempDir data;
  std::string error;
  ASSERT_TRUE(kez_test::CopyKitWithHive(data.path(), {"humans"}, &error)) << error;
  kez_test::ScriptOptions options;
  options.shots = 1;
  options.screen = "640x480";
  options.dataDir = data.path();
  options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=1234"};
  const kez_test::ScriptedRun r = kez_test::PlayScript(RangeScript, options);
  kez_test::ExpectCleanExit(r);
  int x = 0, z = 0;
  ASSERT_TRUE(PlayerBefore(r.log, "SCRIPT: range", &x, &z));
  // In the fourth corridor, looking down the fifth.
  EXPECT_GT(x, 16000);
  EXPECT_LT(x, 20000);
  EXPECT_LT(std::abs(z), 900);
  ASSERT_EQ(r.shots.size(), 1u);
  kez_test::Picture p;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &p));
  // The six stand at the far end: their colours fill the middle of the
  // view's lower half, left and right of its centre line, and nowhere on
  // the walls beside it.
  const int w = p.width, h = p.height;
  EXPECT_GT(HumanPixels(p, w * 3 / 8, w / 2, h / 2, h * 4 / 5), 500);
  EXPECT_GT(HumanPixels(p, w / 2, w * 5 / 8, h / 2, h * 4 / 5), 500);
  EXPECT_LT(HumanPixels(p, 0, w / 4, h / 3, h * 2 / 3), 50);
}

}  // namespace hive_range_test
