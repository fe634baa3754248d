// The loading bar drawn into the game's window (Xvfb, Mesa) from the demo
// data kit's pictures and read back, the wait screen's shrinking bar, and
// the network pumping while a level loads.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display_test_end.h"
#include "frontend/texts.h"
#include "image/texlib.h"
#include "kez/gameflow.h"
#include "kez/win95/level_services.h"
#include "kez/win95/loadingbar.h"
#include "platform/gl_setup.h"
#include "platform/window.h"
#include "support/level_fixture.h"
#include "../platform/support/level_window.h"

namespace {

// The pixel positions expected in the tests are worked out for this size and have to change with
// it.
constexpr int W = 640, H = 480;
using RGB = std::array<int, 3>;

// The window's back buffer; y counts from the top.
class Shown {
 public:
  Shown() : rgb_(size_t(W) * H * 3) {
    // Rows are read without padding, which the index arithmetic in At relies on for any width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GL.glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb_.data());
  }
  RGB At(int x, int y) const {
    // OpenGL returns the bottom row first, so y = 0 is found in row 479 of the buffer.
    const uint8_t* p = &rgb_[(size_t(H - 1 - y) * W + x) * 3];
    return {p[0], p[1], p[2]};
  }

 private:
  std::vector<uint8_t> rgb_;
};

class LoadingBar : public ::testing::Test {
 protected:
  void SetUp() override {
    kez_test::KitData();
    QelRegisterAll();
    ASSERT_TRUE(OpenLevelWindow(W, H));
    Level_ResetServices();
    Kez.NetworkMode = 0;
  }
  void TearDown() override {
    Level_ResetServices();
    Kez.NetworkMode = 0;
  }
};

TEST_F(LoadingBar, HalfWayTheFilledPictureCoversTheLeftHalfOfTheStrip) {
  LoadingBar_Start();
  ASSERT_NE(BarEmptyImage, nullptr);
  ASSERT_NE(BarFullImage, nullptr);
  // The bar's full range is 5000, so 2500 fills 320 of the 640 columns: 0 to 319 are full, and 320
  // onwards are empty.
  LoadingBar_SetPosition(2500);
  Shown shown;
  RGB full = shown.At(0, 440), empty = shown.At(639, 479);
  EXPECT_NE(full, empty);
  EXPECT_NE(full, (RGB{0, 0, 0}));
  for (int y : {440, 460, 479}) {
    EXPECT_EQ(shown.At(0, y), full) << y;
    EXPECT_EQ(shown.At(319, y), full) << y;
    EXPECT_EQ(shown.At(320, y), empty) << y;
    EXPECT_EQ(shown.At(639, y), empty) << y;
  }
  // The strip takes the bottom 40 rows, 440 to 479, and the row above it stays black.
  EXPECT_EQ(shown.At(0, 439), (RGB{0, 0, 0}));
  int drawn = LoadingBar_FramesDrawn;
  LoadingBar_SetPosition(2500);
  // Neither the same position again nor a lower one draws a frame, and the filled part keeps its
  // right edge at 319.
  LoadingBar_SetPosition(100);
  EXPECT_EQ(LoadingBar_FramesDrawn, drawn);
  EXPECT_EQ(BarFullTarget.x1, 319);
}

TEST_F(LoadingBar, TheWaitScreenShrinksTheBarToItsCentre) {
  // Edges are inclusive: 159 to 478 is 320 columns and 450 to 469 is 20 rows, half of the 640 by
  // 40 strip. The exact numbers also pin the rounding.
  BarRect half = LoadingBar_WaitTarget(ONE_FIXED / 2);
  EXPECT_EQ(half.x0, 159);
  EXPECT_EQ(half.y0, 450);
  EXPECT_EQ(half.x1, 478);
  EXPECT_EQ(half.y1, 469);
  BarRect whole = LoadingBar_WaitTarget(ONE_FIXED);
  EXPECT_EQ(whole.x0, 0);
  EXPECT_EQ(whole.x1, 639);
  BarRect gone = LoadingBar_WaitTarget(0);
  // An empty bar is a rectangle whose bottom lies above its top.
  EXPECT_LT(gone.y1, gone.y0);
}

TEST_F(LoadingBar, TheWaitScreenShowsTheKitsPromptUnderWhereTheBarWas) {
  ASSERT_NE(Texts_LoadLanguageFile(), 0);
  LoadingBar_Start();
  BarShowEmpty = 0;
  BarFullTarget = BarEmptyTarget = {0, 0, -1, -1};  // the bar has shrunk away
  LoadingBar_Draw();
  Shown shown;
  Texts_Reset();
  int lit = 0;
  // 480 * 23 / 24 - 9 is 451, so lit pixels are allowed in rows 449 to 469 only.
  const int top = H * 23 / 24 - 9;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (shown.At(x, y) != (RGB{0, 0, 0})) {
        EXPECT_TRUE(y >= top - 2 && y < top + 19) << x << "," << y;  // a glyph's cell and a pixel of smoothing
        ++lit;
      }
  // Without this a screen with no text at all would pass the loop above.
  EXPECT_GT(lit, 100);
}

uint64_t Now;
int Pumps;

TEST_F(LoadingBar, OnlyANetworkGamePumpsAndAtMostOnceASecond) {
  Level.Sdl_GetTicks = [] { return Now; };
  Level.Multiplayer_PumpIncoming = [] { ++Pumps; };
  Level.Multiplayer_FlushOutgoing = [] {};
  LoadingBar_Start();
  // Cleared after LoadingBar_Start so that only the SetPosition calls are counted.
  Pumps = 0;
  Now = 5000;
  LastNetworkPumpTime = 0;
  for (int p = 1; p <= 10; ++p) LoadingBar_SetPosition(p * 10);
  EXPECT_EQ(Pumps, 0);
  Kez.NetworkMode = 1;
  // Each call moves the bar on from the 100 reached above, since a position that does not advance
  // is ignored.
  int position = 100;
  // The gap must exceed 1000 ms: 6000 is exactly 1000 after the pump at 5000 and does nothing,
  // while 6001 pumps. In the same way 7001 waits and 7002 pumps.
  for (uint64_t t : {5000, 5500, 6000, 6001, 6500, 7001, 7002, 100}) {
    Now = t;
    LoadingBar_SetPosition(position += 10);
  }
  // 5000, 6001, 7002, and 100 once the clock went backwards.
  EXPECT_EQ(Pumps, 4);
}

}  // namespace
