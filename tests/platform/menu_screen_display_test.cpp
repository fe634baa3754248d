// The demo menu screen shown in a window: PrintScreen then saves the window
// as it is on the screen, letterboxed to 4:3, as a 24-bit BMP of the
// window's size. Run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_support.h"

namespace {

TEST(MenuScreenDisplay, AScreenshotOfTheMenuScreenInAWindowHasTheWindowsSize) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::PutKitInto(dir.path()), "");
  kez_test::ProcessResult r = kez_test::RunProcess(KEZ_MENU_SCREEN_PROBE_EXE, {dir.path(), "1000x600"}, {"KEZ_DATA"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;

  constexpr int W = 1000, H = 600;
  const std::string bmp = kez_test::ReadFile(dir / "kez00.bmp");
  ASSERT_EQ(bmp.size(), 54u + H * 3u * W);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(kez_test::LittleEndian(bmp, 2, 4), bmp.size());
  EXPECT_EQ(kez_test::LittleEndian(bmp, 10, 4), 54u);
  EXPECT_EQ(kez_test::LittleEndian(bmp, 18, 4), uint32_t(W));
  EXPECT_EQ(kez_test::LittleEndian(bmp, 22, 4), uint32_t(H));
  EXPECT_EQ(kez_test::LittleEndian(bmp, 28, 2), 24u);

  // The 4:3 picture is 800 wide and centred: 100 black columns each side.
  auto lit = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < H; y++)
      for (int x = x0; x < x1; x++) {
        const size_t at = 54 + (size_t)y * 3 * W + 3 * (size_t)x;
        n += bmp[at] || bmp[at + 1] || bmp[at + 2];
      }
    return n;
  };
  EXPECT_EQ(lit(0, 98), 0);
  EXPECT_EQ(lit(902, W), 0);
  EXPECT_GT(lit(100, 900), 800 * H / 4);
}

}  // namespace
