// The window on a real (virtual) display: the letterboxed menu surface, the
// screen grab, the video modes the display offers and the termination watch.
// Run under xvfb-run with a 1280x720x24 screen.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kez/gameflow.h"
#include "platform/mainloop.h"
#include "platform/platform_init.h"
#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "test_support.h"
#include "win95/gamefiles.h"

namespace {

class WindowDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static kez_test::TempDir dir;
    for (const char* marker : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"})
      kez_test::WriteFile(dir / marker, "");
    setenv("KEZ_DATA", dir.path().c_str(), 1);
    InitGameDirectories("nightspire", nullptr);
    JoystickEnabled = 0;
    ASSERT_EQ(InitSDL(), 0);
    WantFullscreen = 0;
    GameModeWidth = 1920;
    GameModeHeight = 1080;
    ASSERT_EQ(SetOGLVideoMode(), 0);
  }
  static void TearDownTestSuite() {
    Platform_ShutdownVideo();
    unsetenv("KEZ_DATA");
  }

  // Rows 0..9 red, the rest white.
  static void PaintMenuSurface() {
    uint8_t* pixels = static_cast<uint8_t*>(Sdl_LockSurface(MenuSurface));
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 480; y++) {
      uint16_t* row = reinterpret_cast<uint16_t*>(pixels + y * Sdl_SurfacePitch(MenuSurface));
      for (int x = 0; x < 640; x++) row[x] = y < 10 ? 0xF800 : 0xFFFF;
    }
    Sdl_UnlockSurface(MenuSurface);
  }

  static void SetPixel(int x, int y, uint16_t c) {
    uint8_t* pixels = static_cast<uint8_t*>(Sdl_LockSurface(MenuSurface));
    reinterpret_cast<uint16_t*>(pixels + y * Sdl_SurfacePitch(MenuSurface))[x] = c;
    Sdl_UnlockSurface(MenuSurface);
  }

  // Puts the window in the menus' screen mode at the given size.
  static void MenuWindow(int w, int h) {
    InGameDisplay = 0;
    Platform_SetScreenSize(w, h, 640, 480);
    Sdl_SyncWindow(MainWindow);
    int ww, wh;
    Sdl_GetWindowSize(MainWindow, &ww, &wh);
    ASSERT_EQ(ww, w);
    ASSERT_EQ(wh, h);
  }
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// What was drawn into the window's back buffer; y counts from the top.
class Shown {
 public:
  Shown(int w, int h) : w_(w), h_(h), rgb_((size_t)w * h * 3) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb_.data());
  }
  Rgb At(int x, int yFromTop) const {
    const uint8_t* p = &rgb_[((size_t)(h_ - 1 - yFromTop) * w_ + x) * 3];
    return {p[0], p[1], p[2]};
  }

 private:
  int w_, h_;
  std::vector<uint8_t> rgb_;
};

const Rgb Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0};

TEST_F(WindowDisplay, MenuSurfaceIsLetterboxedCentredWithItsFirstRowAtTheTop) {
  struct Case {
    int w, h;
    int left, top, right, bottom;  // the picture's first and last pixels
  };
  const Case cases[] = {
      {1920, 1080, 240, 0, 1679, 1079},  // 1440x1080, bars left and right
      {1280, 1024, 0, 32, 1279, 991},    // 1280x960, bars above and below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    MenuWindow(c.w, c.h);
    PaintMenuSurface();
    Platform_PresentSurface();
    Platform_DrawSurface();  // again, to read it before a swap makes it undefined
    Shown s(c.w, c.h);
    int midX = c.w / 2, midY = c.h / 2;
    // Inside, a few pixels from each edge (filtering blends the very edge).
    EXPECT_EQ(s.At(c.left + 3, midY), White);
    EXPECT_EQ(s.At(c.right - 3, midY), White);
    EXPECT_EQ(s.At(midX, c.bottom - 3), White);
    EXPECT_EQ(s.At(midX, c.top + 3), Red);  // the surface's first row
    // Outside: black bars.
    if (c.left > 0) {
      EXPECT_EQ(s.At(c.left - 3, midY), Black);
      EXPECT_EQ(s.At(c.right + 3, midY), Black);
      EXPECT_EQ(s.At(0, midY), Black);
      EXPECT_EQ(s.At(c.w - 1, midY), Black);
    } else {
      EXPECT_EQ(s.At(midX, c.top - 3), Black);
      EXPECT_EQ(s.At(midX, c.bottom + 3), Black);
      EXPECT_EQ(s.At(midX, 0), Black);
      EXPECT_EQ(s.At(midX, c.h - 1), Black);
    }
  }
}

TEST_F(WindowDisplay, GrabInTheMenusIsTheSurfaceBottomUpWithExactConversion) {
  MenuWindow(1280, 1024);
  PaintMenuSurface();
  struct Case {
    int x, y;
    uint16_t c;
    Rgb expected;
  };
  const Case cases[] = {
      {0, 479, 0xABCD, {0xA8, 0x78, 0x68}},
      {639, 0, 0xFFFF, {0xF8, 0xFC, 0xF8}},
      {5, 100, 0x0821, {0x08, 0x04, 0x08}},
      {7, 300, 0x001F, {0x00, 0x00, 0xF8}},
  };
  for (const Case& c : cases) SetPixel(c.x, c.y, c.c);
  int w = 0, h = 0;
  uint8_t* rgb = Platform_GrabScreen(&w, &h);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  for (const Case& c : cases) {
    const uint8_t* p = rgb + ((size_t)(479 - c.y) * 640 + c.x) * 3;
    EXPECT_EQ((Rgb{p[0], p[1], p[2]}), c.expected) << c.x << "," << c.y;
  }
  std::free(rgb);
}

TEST_F(WindowDisplay, GrabInALevelIsTheWindowAtItsSize) {
  MenuWindow(1280, 1024);
  ASSERT_EQ(SetOGLVideoMode(), 0);  // the level's display: the virtual screen follows the window
  EXPECT_EQ(InGameDisplay, 1);
  EXPECT_EQ(ScreenGeometry.Width, 1280);
  EXPECT_EQ(ScreenGeometry.Height, 1024);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  int w = 0, h = 0;
  uint8_t* rgb = Platform_GrabScreen(&w, &h);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  const size_t last = ((size_t)w * h - 1) * 3;
  EXPECT_EQ((Rgb{rgb[0], rgb[1], rgb[2]}), (Rgb{0, 0, 255}));
  EXPECT_EQ((Rgb{rgb[last], rgb[last + 1], rgb[last + 2]}), (Rgb{0, 0, 255}));
  std::free(rgb);
}

// Whatever size the display's desktop has (the test screen's, or the 1024x768
// of a display-less fallback driver), its row is the usable default.
TEST_F(WindowDisplay, TheDesktopSizeIsTheUsableDefaultAndLabelledNative) {
  PlatformDisplayMode desktop;
  ASSERT_TRUE(Sdl_DesktopMode(0, &desktop));
  const int row = VideoMode_Find(desktop.Width, desktop.Height);
  ASSERT_GE(row, 0) << desktop.Width << "x" << desktop.Height;
  EXPECT_EQ(VideoModeTable[row].Usable, 1);
  EXPECT_EQ(VideoMode_Default(), row);
  CurrentVideoMode = row;
  char native[64];
  std::snprintf(native, sizeof native, "%dx%d (Native)", desktop.Width, desktop.Height);
  EXPECT_STREQ(VideoMode_Label(), native);
  CurrentVideoMode = row == 14 ? 13 : 14;
  char plain[64];
  std::snprintf(plain, sizeof plain, "%dx%d", VideoModeTable[CurrentVideoMode].Width,
                VideoModeTable[CurrentVideoMode].Height);
  EXPECT_STREQ(VideoMode_Label(), plain);
}

// The watch sees the termination event as it is pushed and leaves a
// request for the game thread; it never writes the flags itself.
TEST_F(WindowDisplay, TheTerminationEventLeavesARequestForTheMainLoop) {
  struct Case {
    PlatformEventType type;
    bool requested;
  };
  Platform_TakeTerminationRequest();
  for (Case c : {Case{PlatformEventType::Quit, false}, Case{PlatformEventType::Terminating, true}}) {
    Kez.StateFlags = MainLoopRunning | LevelCompleted;
    PlatformEvent e;
    e.Type = c.type;
    ASSERT_TRUE(Sdl_PushEvent(e));
    EXPECT_EQ(Kez.StateFlags, MainLoopRunning | LevelCompleted);
    EXPECT_EQ(Platform_TakeTerminationRequest(), c.requested);
    EXPECT_FALSE(Platform_TakeTerminationRequest());  // taken once
  }
  PlatformEvent drain;
  while (Sdl_PollEvent(&drain)) {
  }
  Kez.StateFlags = 0;
}

TEST_F(WindowDisplay, TheLibraryKnowsTheApplicationsNameVersionAndIdentifier) {
  PlatformAppMetadata m = Sdl_AppMetadata();
  EXPECT_STREQ(m.Name, "Nightspire");
  EXPECT_STREQ(m.Version, Main_VersionText());
  EXPECT_STREQ(m.Identifier, AppIdentifier);
  EXPECT_NE(std::strchr(AppIdentifier, '.'), nullptr);
  const char* windowClass = std::getenv("SDL_VIDEO_X11_WMCLASS");
  ASSERT_NE(windowClass, nullptr);
  EXPECT_STREQ(windowClass, AppIdentifier);
}

}  // namespace
