// The demo data's menu graphics load into the menu rows with fonts the
// menus can measure and draw, and the heads-up display's frame pieces in
// place below the large font's glyphs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image/rendertexture.h"
#include "image/texlib.h"
#include "platform/fonts.h"
#include "platform/menu_surface.h"
#include "test_support.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"

namespace {

const uint8_t* Texel(const MenuGraphic& g, int x, int y) { return g.Image->Pixels + (size_t(y) * g.Width + x) * 4; }

TEST(KitMenus, MenuGraphicsAndFontsLoadFromTheDemoData) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  unsetenv("KEZ_DATA");
  InitGameDirectories("nightspire", dir.path().c_str());
  ffUnloadAll();
  ASSERT_EQ(ffInit("fastfile/ffinfo.txt", "fastfile/"), 1);
  QelRegisterAll();
  InitialiseMenuGfx();
  LoadAllKezMenuGfx();

  for (int row : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
    EXPECT_NE(MenuGraphics[row].Image, nullptr) << MenuGraphics[row].FileName;
  EXPECT_EQ(MenuGraphics[MenuGfx_Fractal].Width, 128);
  EXPECT_EQ(MenuGraphics[MenuGfx_Fractal].Height, 128);
  EXPECT_EQ(MenuGraphics[MenuGfx_Starfield].Width, 640);

  const MenuGraphic& large = MenuGraphics[MenuGfx_LargeFont];
  ASSERT_EQ(large.Width, 256);
  ASSERT_EQ(large.Height, 256);
  EXPECT_EQ(FontWidthTable[' '], 3);
  EXPECT_LT(FontWidthTable['i'], FontWidthTable['m']);
  EXPECT_LT(FontWidthTable['l'], FontWidthTable['W']);
  for (int c = 33; c < 127; ++c) EXPECT_GE(FontWidthTable[c], 3) << "glyph " << char(c) << " has ink";
  // The menu frame: corners, the horizontal and the vertical edge slices.
  for (auto [x, y] : {std::pair{4, 241}, {14, 241}, {4, 251}, {14, 251}, {9, 241}, {4, 246}})
    EXPECT_GE(Texel(large, x, y)[2], 128) << x << "," << y;

  ASSERT_EQ(IntroFont.Width, 30);
  EXPECT_EQ(IntroFont.Height, 33 * 95);
  EXPECT_EQ(IntroFontWidths[' '], 5);
  EXPECT_LT(IntroFontWidths['i'], IntroFontWidths['M']);
  for (int c = 33; c < 127; ++c) EXPECT_GT(IntroFontWidths[c], 2) << "glyph " << char(c) << " has ink";
  ReleaseAllKezMenuGfx();
  ffUnloadAll();
}

}  // namespace
