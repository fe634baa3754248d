// The full-screen movie player in a window, with keys injected through the
// windowing library's event queue, and the movie probe's screenshots of a
// movie and of the menu background. Run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/level_window.h"
#include "support/movie_files.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/movie.h"
#include "platform/sdl_layer.h"
#include "platform/window.h"
#include "test_support.h"

namespace {

void PressKey(PlatformKey key) {
  PlatformEvent e;
  e.Type = PlatformEventType::KeyDown;
  e.Key = key;
  ASSERT_TRUE(Sdl_PushEvent(e)) << Sdl_GetError();
}

class MovieDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kez_test::UseAsGameData(Dir);
    ASSERT_TRUE(MakeMovie(Dir, "fmvs/keys.bik", "320x240", 90, {"ffv1", "none"}));  // 3 s
    MenuSurface = Sdl_CreateSurfaceRGB565(640, 480);
    ASSERT_NE(MenuSurface, nullptr);
    ASSERT_TRUE(OpenLevelWindow(640, 480));
  }
  void TearDown() override { Platform_ShutdownVideo(); }

  // The number of the frame the menu surface shows: the 320-wide picture
  // is drawn twice as large, its bar's left edge at 2 x 2 x the number.
  static int FrameShown() {
    const uint8_t* pixels = static_cast<const uint8_t*>(Sdl_LockSurface(MenuSurface));
    const uint16_t* row = reinterpret_cast<const uint16_t*>(pixels + 479 * Sdl_SurfacePitch(MenuSurface));
    int x = 0;
    while (x < 640 && (row[x] >> 11) < 25) x++;  // red above 200
    Sdl_UnlockSurface(MenuSurface);
    return x < 640 ? (x + 2) / 4 : -1;
  }

  kez_test::TempDir Dir;
};

// The player reads its clock on the game thread before every frame: the
// key goes down a few frames into the movie, after a frame without one.
int ClockCalls;
uint32_t ClockPressingAKey() {
  if (++ClockCalls == 12) PressKey(PlatformKey::Escape);
  return Platform_Milliseconds();
}

TEST_F(MovieDisplayTest, AKeyDuringTheFirstFrameDoesNotSkipTheMovie) {
  PressKey(PlatformKey::Space);
  FMV_PlayBlocking("fmvs/keys.bik");
  EXPECT_EQ(FrameShown(), 89) << "played to the end";
  EXPECT_EQ(GotAnyKey, 0);
}

TEST_F(MovieDisplayTest, AKeyPressedLaterEndsTheMovie) {
  ClockCalls = 0;
  FMV_SetClock(ClockPressingAKey);
  FMV_PlayBlocking("fmvs/keys.bik");
  FMV_SetClock(nullptr);
  const int frame = FrameShown();
  EXPECT_GE(frame, 2);
  EXPECT_LE(frame, 12);
  EXPECT_EQ(GotAnyKey, 0);
}

// The left edge of the bright bar on screen row y of a 640 x 480
// screenshot, or -1.
int BarOnRow(const std::string& bmp, int y) {
  const size_t row = 54 + (size_t)(479 - y) * 640 * 3;
  for (int x = 0; x < 640; x++) {
    const uint8_t* p = (const uint8_t*)bmp.data() + row + 3 * x;
    if (p[0] > 180 && p[1] > 180 && p[2] > 180) return x;
  }
  return -1;
}

TEST(MovieProbeDisplay, TheScreenshotsShowTheMovingBar) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::PutKitInto(dir.path()), "");
  kez_test::ProcessResult r =
      kez_test::RunProcess(KEZ_MOVIE_PROBE_EXE, {dir.path(), "FMVS/Logos.BIK"}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err.find("movie_probe:"), std::string::npos) << r.err;
  int bars[3];
  std::string shots[3];
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    shots[i] = kez_test::ReadFile(dir / ("kez0" + std::to_string(i) + ".bmp"));
    ASSERT_EQ(shots[i].size(), 54u + 640u * 480u * 3u);
    bars[i] = BarOnRow(shots[i], 400);
    EXPECT_GE(bars[i], 0) << "no bar";
    EXPECT_EQ(BarOnRow(shots[i], 200), bars[i]) << "the bar runs down the whole picture";
  }
  // The movie's last frame (59) has its bar at 2 x 59 on a 320-wide picture drawn twice as large.
  EXPECT_NEAR(bars[0], 4 * 59, 4);
  EXPECT_LT(bars[1], 8) << "the background starts at frame 0";
  EXPECT_GT(bars[2], bars[1] + 40) << "a second later the bar has moved on";
  EXPECT_NE(shots[1], shots[2]);
}

}  // namespace
