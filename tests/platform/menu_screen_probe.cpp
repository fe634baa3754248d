// Draws a menu screen from a game-data directory's menu graphics into the
// menu surface and saves the surface as a 24-bit BMP.
//   menu_screen_probe DATA_DIR OUT.bmp
#include <cstdint>
#include <cstdio>
#include <vector>

#include "image/texlib.h"
#include "platform/frametimer.h"
#include "platform/menu_surface.h"
#include "platform/sdl_layer.h"
#include "platform/window.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"

static void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8 & 0xFF);
}
static void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The surface as an uncompressed 24-bit BMP, rows bottom first.
static bool SaveSurface(PlatformSurface* surface, const char* path) {
  int w = Sdl_SurfaceWidth(surface), h = Sdl_SurfaceHeight(surface), pitch = Sdl_SurfacePitch(surface);
  uint32_t rowBytes = (uint32_t)(3 * w + 3) & ~3u;
  std::vector<uint8_t> b = {'B', 'M'};
  Put32(b, 54 + rowBytes * h);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, 24);
  for (uint32_t v : {0u, rowBytes * h, 2835u, 2835u, 0u, 0u}) Put32(b, v);
  const uint8_t* pixels = (const uint8_t*)Sdl_LockSurface(surface);
  if (!pixels) return false;
  for (int y = h - 1; y >= 0; --y) {
    const uint16_t* row = (const uint16_t*)(pixels + (size_t)y * pitch);
    for (int x = 0; x < w; ++x) {
      b.push_back((uint8_t)Rgb565_Blue(row[x]));
      b.push_back((uint8_t)Rgb565_Green(row[x]));
      b.push_back((uint8_t)Rgb565_Red(row[x]));
    }
    b.resize(b.size() + rowBytes - 3 * w, 0);
  }
  Sdl_UnlockSurface(surface);
  FILE* f = std::fopen(path, "wb");
  bool ok = f && std::fwrite(b.data(), 1, b.size(), f) == b.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  return ok;
}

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
  if (argc != 3) {
    std::fprintf(stderr, "usage: menu_screen_probe DATA_DIR OUT.bmp\n");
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
  bool ok = SaveSurface(MenuSurface, argv[2]);
  ReleaseAllKezMenuGfx();
  ffUnloadAll();
  Sdl_DestroySurface(MenuSurface);
  MenuSurface = nullptr;
  return ok ? 0 : 1;
}
