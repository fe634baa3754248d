// Draws a menu screen from a game-data directory's menu graphics into the
// menu surface and takes a screenshot of it, as PrintScreen in the menus
// does: the first free kezNN.bmp in that directory. With a window size it
// shows the screen in a window of that size (a display is needed) and the
// screenshot is of the window.
//   menu_screen_probe DATA_DIR [WIDTHxHEIGHT]
#include <cstdio>

#include "image/texlib.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "platform/menu_surface.h"
#include "platform/screenshot.h"
#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"

static void DrawMenuScreen() {
  MenuGfx_ClearScreen();
  MenuGfx_DrawGraphic(MenuGfx_Starfield, 0, 0, ONE_FIXED, MenuAlign_Left);
  for (int y = 0; y < 480; y += 128)
    for (int x = 0; x < 640; x += 128) MenuGfx_DrawGraphic(MenuGfx_Fractal, x, y, ONE_FIXED / 5, MenuAlign_Left);
  MenuGfx_DimScreen(ONE_FIXED * 3 / 4);
  MenuGfx_DrawGraphic(MenuGfx_Title, 320, 20, ONE_FIXED, MenuAlign_Centre);
  MenuGfx_DrawPanelBackground(ONE_FIXED / 2);
  MenuGfx_TintRect(40, 340, 600, 392, 0, 0, 96);
  MenuGfx_DrawIntroFontText("Single Player", 320, 170, ONE_FIXED, MenuAlign_Centre);
  MenuGfx_DrawIntroFontText("Options", 320, 220, ONE_FIXED / 2, MenuAlign_Centre);
  MenuGfx_DrawLargeFontTextAligned("Load a saved game", 320, 280, ONE_FIXED, MenuAlign_Centre);
  MenuGfx_DrawLargeFontTextAlignedColoured("Quit", 600, 300, ONE_FIXED, MenuAlign_Right, ONE_FIXED, ONE_FIXED / 2, 0);
  MenuGfx_DrawGraphic(MenuGfx_SliderBar, 40, 310, ONE_FIXED, MenuAlign_Left);
  MenuGfx_DrawGraphic(MenuGfx_Slider, 160, 308, ONE_FIXED, MenuAlign_Left);
  MenuBox box = {48, 344, 592, 390};
  MenuGfx_DrawWrappedText("The words of this help text wrap inside their box, line by line, and the block sits "
                          "in the middle of it.",
                          &box, ONE_FIXED, nullptr, nullptr);
}

int main(int argc, char** argv) {
  int windowWidth = 0, windowHeight = 0;
  if ((argc != 2 && argc != 3) ||
      (argc == 3 && (std::sscanf(argv[2], "%dx%d", &windowWidth, &windowHeight) != 2 || windowWidth <= 0 ||
                     windowHeight <= 0))) {
    std::fprintf(stderr, "usage: menu_screen_probe DATA_DIR [WIDTHxHEIGHT]\n");
    return 2;
  }
  InitGameDirectories(argv[0], argv[1]);
  ffInit("fastfile/ffinfo.txt", "fastfile/");
  QelRegisterAll();
  MenuSurface = Sdl_CreateSurfaceRGB565(640, 480);
  if (!MenuSurface) {
    std::fprintf(stderr, "menu_screen_probe: no surface\n");
    return 1;
  }
  InitialiseMenuGfx();
  LoadAllKezMenuGfx();
  ElapsedTimeUnits = 5000;
  DrawMenuScreen();
  if (windowWidth) {
    WantFullscreen = 0;
    GameModeWidth = windowWidth;
    GameModeHeight = windowHeight;
    AntiAliasing = 0;
    if (SetOGLVideoMode() != 0) {
      std::fprintf(stderr, "menu_screen_probe: no window\n");
      return 1;
    }
    Platform_DrawSurface();
    InGameDisplay = 1;  // the screenshot reads the window back
  } else {
    InGameDisplay = 0;  // in the menus the screenshot is of the menu surface
  }
  WriteScreenshotBmp();
  ReleaseAllKezMenuGfx();
  ffUnloadAll();
  if (windowWidth) {
    Platform_ShutdownVideo();
  } else {
    Sdl_DestroySurface(MenuSurface);
    MenuSurface = nullptr;
  }
  return 0;
}
