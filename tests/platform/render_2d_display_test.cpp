// 2D drawing on a real (virtual) display, read back through the screenshot
// file: the right way up, in the file's blue-green-red order, and with the
// rows of an odd-width window padded. Run under xvfb-run. (This binary ends
// without the leak checker: see render_display_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/mainloop.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/screenshot.h"
#include "platform/window.h"
#include "support/level_window.h"
#include "test_support.h"
#include "win95/gamefiles.h"

namespace {

constexpr int W = 201, H = 120;  // rows of 603 bytes: one byte of padding

TEST(Render2DDisplayTest, AScreenshotInALevelShowsTheFrameTheRightWayUp) {
  kez_test::TempDir dir;
  kez_test::UseAsGameData(dir);
  ASSERT_TRUE(OpenLevelWindow(W, H));
  Render_BeginFrame();
  Render_ClearColour(0xFF000000u);
  Render_ClearDepth();
  Render_MenuRect(0, 0, 21, 11, 255, 0, 0);     // top left
  Render_MenuRect(180, 0, 201, 11, 0, 0, 255);  // top right
  Render_FlushBatch();
  WriteScreenshotBmp();
  Platform_ShutdownVideo();

  const std::string bmp = kez_test::ReadFile(dir / "kez00.bmp");
  const size_t row = 3 * W + 1;
  ASSERT_EQ(bmp.size(), 54 + H * row);
  // The file's rows run bottom first; screen row y is file row H - 1 - y.
  auto pixel = [&](int x, int y) {
    const size_t at = 54 + (size_t)(H - 1 - y) * row + 3 * (size_t)x;
    return std::string{bmp[at], bmp[at + 1], bmp[at + 2]};  // blue, green, red
  };
  const std::string red("\x00\x00\xFF", 3), blue("\xFF\x00\x00", 3), black(3, '\0');
  EXPECT_EQ(pixel(5, 5), red);
  EXPECT_EQ(pixel(195, 5), blue);
  EXPECT_EQ(pixel(5, 114), black);
  EXPECT_EQ(pixel(100, 60), black);
  for (int y = 0; y < H; y++) ASSERT_EQ(bmp[54 + (size_t)y * row + row - 1], '\0') << "padding of row " << y;
}

}  // namespace
