#pragma once
// A 640x480 menu canvas with block fonts: every large-font character is an
// 8x15 block advancing 8 pixels, every intro-font character a 20x33 block
// advancing 20, both white; so where text lands can be read off the pixels.
#include <algorithm>
#include <vector>

#include "image/rendertexture.h"
#include "platform/fonts.h"
#include "platform/menu_surface.h"
#include "platform/window.h"

namespace kez_test {

class MenuCanvasScope {
 public:
  static constexpr int W = 640, H = 480;

  MenuCanvasScope() : pixels_((size_t)W * H, 0) {
    std::copy(std::begin(FontWidthTable), std::end(FontWidthTable), keptWidths_);
    std::copy(std::begin(IntroFontWidths), std::end(IntroFontWidths), keptIntroWidths_);
    keptCloud_.assign(std::begin(CloudTable), std::end(CloudTable));
    MenuCanvas c = {pixels_.data(), W, H, W * 2};
    MenuGfx_SetCanvas(&c);
    Install(MenuGraphics[MenuGfx_LargeFont], Block(256, 96, [](int x, int y) { return x % 16 >= 1 && x % 16 <= 8 && y % 16 >= 1; }));
    Install(IntroFont, Block(30, 33 * 96, [](int x, int) { return x < 20; }));
    for (int c = 0; c < 256; ++c) {
      FontWidthTable[c] = c >= 32 && c < 128 ? 8 : 0;
      IntroFontWidths[c] = c >= 32 && c < 128 ? 20 : 0;
    }
    std::fill(std::begin(CloudTable), std::end(CloudTable), 0x10000);
    keptScreen_ = ScreenGeometry;
    ScreenGeometry.Width = W;
    ScreenGeometry.Height = H;
  }
  ~MenuCanvasScope() {
    for (MenuGraphic& g : MenuGraphics) Install(g, nullptr);
    Install(IntroFont, nullptr);
    MenuGfx_SetCanvas(nullptr);
    std::copy(std::begin(keptWidths_), std::end(keptWidths_), FontWidthTable);
    std::copy(std::begin(keptIntroWidths_), std::end(keptIntroWidths_), IntroFontWidths);
    std::copy(keptCloud_.begin(), keptCloud_.end(), CloudTable);
    ScreenGeometry = keptScreen_;
  }
  MenuCanvasScope(const MenuCanvasScope&) = delete;
  MenuCanvasScope& operator=(const MenuCanvasScope&) = delete;

  void Clear() { std::fill(pixels_.begin(), pixels_.end(), 0); }
  uint16_t At(int x, int y) const { return pixels_[(size_t)y * W + x]; }
  bool Lit(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H && At(x, y) != 0; }
  int Red(int x, int y) const { return Rgb565_Red(At(x, y)); }
  int Green(int x, int y) const { return Rgb565_Green(At(x, y)); }
  // Lit pixels in a row from x on, up to the first unlit one.
  int RunFrom(int x, int y) const {
    int n = 0;
    while (Lit(x + n, y)) ++n;
    return n;
  }
  // The first and last lit column of a row; -1, -1 when none is.
  std::pair<int, int> Span(int y) const {
    int first = -1, last = -1;
    for (int x = 0; x < W; ++x)
      if (Lit(x, y)) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
  bool AnyLitRows(int y0, int y1) const {
    for (int y = std::max(0, y0); y <= std::min(H - 1, y1); ++y)
      if (Span(y).first >= 0) return true;
    return false;
  }
  // A graphic of solid white.
  void InstallGraphic(int row, int w, int h) {
    Install(MenuGraphics[row], Block(w, h, [](int, int) { return true; }));
  }

 private:
  template <typename Ink>
  static RenderTexture* Block(int w, int h, Ink ink) {
    RenderTexture* t = RenderTexture_Allocate();
    t->Width = w;
    t->Height = h;
    t->Pixels = RenderTexture_AllocatePixels((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = t->Pixels + ((size_t)y * w + x) * 4;
        const uint8_t v = ink(x, y) ? 255 : 0;
        p[0] = p[1] = p[2] = v;
        p[3] = 255;
      }
    return t;
  }
  static void Install(MenuGraphic& g, RenderTexture* t) {
    if (g.Image) RenderTexture_FreeInMemory(g.Image);
    g.Image = t;
    g.Width = t ? t->Width : 0;
    g.Height = t ? t->Height : 0;
  }

  std::vector<uint16_t> pixels_;
  // What the scope changes, put back at its end.
  ScreenGeometryBlock keptScreen_{};
  signed char keptWidths_[256];
  int32_t keptIntroWidths_[256];
  std::vector<Fixed> keptCloud_;
};

}  // namespace kez_test
