// Plays a movie full screen in a window, then runs menu frames over the
// looping menu background, taking screenshots (kezNN.bmp in the data
// directory) as PrintScreen would: kez00 the last frame of the movie, kez01
// the first background frame, kez02 the background a second later.
//   movie_probe DATA_DIR MOVIE
#include <cstdint>
#include <cstdio>

#include "platform/mainloop.h"
#include "platform/menu_surface.h"
#include "platform/movie.h"
#include "platform/platform_config.h"
#include "platform/screenshot.h"
#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "win95/gamefiles.h"

static constexpr uint32_t FrameMs = 15;
static uint32_t ProbeNow;
static uint32_t ProbeClock() { return ProbeNow; }

static void Screenshot() {
  Platform_DrawSurface();
  WriteScreenshotBmp();
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: movie_probe DATA_DIR MOVIE\n");
    return 2;
  }
  InitGameDirectories(argv[0], argv[1]);
  MenuSurface = Sdl_CreateSurfaceRGB565(640, 480);
  WantFullscreen = 0;
  GameModeWidth = 640;
  GameModeHeight = 480;
  AntiAliasing = 0;
  if (!MenuSurface || SetOGLVideoMode() != 0) {
    std::fprintf(stderr, "movie_probe: no window\n");
    return 1;
  }
  InGameDisplay = 1;  // screenshots read the window back

  MenuGfx_ClearScreen();
  FMV_PlayBlocking(argv[2]);
  Screenshot();

  // The background runs on a clock of the probe's own that moves a fixed
  // step a frame, so "a second later" is the same frame on a slow machine
  // as on a fast one.
  FMV_SetClock(ProbeClock);
  MenuBackgroundVideo = 1;
  InitMainMenusBackdrop();
  for (int frame = 0;; frame++) {
    ProbeNow = uint32_t(frame) * FrameMs;
    const int drawn = FMV_UpdateMenuBackground();
    Platform_PresentMenuScreen();
    if (frame == 0 || ProbeNow >= 1000) {
      if (!drawn) std::fprintf(stderr, "movie_probe: no background frame\n");
      Screenshot();
      if (frame) break;
    }
  }
  FMV_StopMenuBackground();
  Platform_ShutdownVideo();
  return 0;
}
