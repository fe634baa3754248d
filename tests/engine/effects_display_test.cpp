// The effects probe under the display: its picture shows the blood burst
// on the left and the explosion on the right, where they were made.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Pixels brighter than black in the columns x0..x1 (percent of the width)
// of the band of rows 20%..58% from the top, where the effects were made;
// the disc trail runs lower.
int LitPixels(const std::string& bmp, int x0, int x1, int* width) {
  if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return -1;
  const size_t pixels = kez_test::LittleEndian(bmp, 10, 4);
  const int w = int(kez_test::LittleEndian(bmp, 18, 4)), h = int(kez_test::LittleEndian(bmp, 22, 4));
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  if (kez_test::LittleEndian(bmp, 28, 2) != 24 || pixels + stride * h > bmp.size()) return -1;
  *width = w;
  int lit = 0;
  for (int y = h * 42 / 100; y < h * 80 / 100; ++y)  // rows bottom first
    for (int x = x0 * w / 100; x < x1 * w / 100; ++x) {
      const size_t at = pixels + size_t(y) * stride + size_t(x) * 3;
      lit += (uint8_t(bmp[at]) | uint8_t(bmp[at + 1]) | uint8_t(bmp[at + 2])) > 24;
    }
  return lit;
}

TEST(EffectsOnScreen, BloodAndExplosionShowWhereTheyAre) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  kez_test::ProcessResult r = kez_test::RunProcess(KEZ_EFFECTS_PROBE_EXE, {dir.path()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.out.find("explosions 1"), std::string::npos) << r.out;
  const std::string bmp = kez_test::ReadFile(dir / "kez00.bmp");
  int width = 0;
  // The blood sits left of centre, the explosion right of it; the middle
  // tenth of the picture is left out.
  const int left = LitPixels(bmp, 5, 45, &width), right = LitPixels(bmp, 55, 95, &width);
  ASSERT_GT(width, 0);
  EXPECT_GT(left, 100);
  EXPECT_GT(right, 500);
}

}  // namespace
