// The menus' software drawing on a plain RGB 5-6-5 canvas: graphics, glow
// bars, both fonts, wrapped text, tints; the calibration of the loaded
// graphics; loading through the image paths.
#include "platform/menu_surface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/rendertexture.h"
#include "image/texlib.h"
#include "kez/win95/imageload.h"
#include "platform/fonts.h"
#include "platform/frametimer.h"
#include "test_support.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

namespace {

struct Rgb {
  uint8_t R, G, B;
};
using TexelFunction = std::function<Rgb(int x, int y)>;

// An in-memory image as the loader leaves it: RGBA bytes, exactly w x h.
RenderTexture* MakeImage(int w, int h, const TexelFunction& texel) {
  RenderTexture* t = RenderTexture_Allocate();
  t->Width = w;
  t->Height = h;
  // The pixel count is widened to size_t before the multiply by 4 bytes per texel, and the loop
  // below fills exactly that many bytes.
  t->Pixels = RenderTexture_AllocatePixels((size_t)w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = texel(x, y);
      uint8_t* p = t->Pixels + ((size_t)y * w + x) * 4;
      // Alpha is fixed at 255, so the tests vary brightness through the three colour channels
      // only.
      p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = 255;
    }
  return t;
}

RenderTexture* Solid(int w, int h, Rgb c) {
  return MakeImage(w, h, [c](int, int) { return c; });
}

// Puts an image into a graphic slot and takes it over: the image that was there is freed first,
// and the size fields are set from the new one so that the three stay in step. A null image
// empties the slot, with size 0 x 0, which is how TearDown releases everything.
void Install(MenuGraphic& g, RenderTexture* t) {
  if (g.Image) RenderTexture_FreeInMemory(g.Image);
  g.Image = t;
  g.Width = t ? t->Width : 0;
  g.Height = t ? t->Height : 0;
}

std::vector<std::string> LogLines;
// One log message becomes one entry, so a test can compare the whole list and so also catch an
// extra or missing message.
void CaptureWrite(const char* line) { LogLines.push_back(line); }
const char* NoBasePath() { return nullptr; }
void NoChain(LogOutputFunction, LogOutputFunction*, void**) {}
const LogBackend CaptureLog = {NoBasePath, NoChain, CaptureWrite};

constexpr uint16_t Guard = 0xDEAD;
constexpr int W = 640, H = 480;
// The canvas sits inside a larger buffer: guard words on every side show
// any write outside it.
constexpr int GuardRows = 40, GuardColumns = 40, Pitch = W + 2 * GuardColumns;

class MenuSurfaceTest : public ::testing::Test {
 protected:
  // Also called in the middle of tests to get a fresh canvas. It resets the pixels, the captured
  // log and the clock, but leaves installed graphics, advance tables, CloudTable and GlowScale as
  // the test set them.
  void SetUp() override {
    // The whole buffer is set to the guard word first and the canvas area is then cleared inside
    // it. The canvas address is taken only after this, because assign may move the storage.
    Buffer.assign((size_t)Pitch * (H + 2 * GuardRows), Guard);
    for (int y = 0; y < H; ++y) std::fill_n(&At(0, y), W, Background);
    // The last field is the pitch in bytes: 720 pixels of 2 bytes each make 1440, not the 1280
    // bytes of the visible row.
    MenuCanvas c = {&At(0, 0), W, H, Pitch * 2};
    MenuGfx_SetCanvas(&c);
    LogLines.clear();
    Log_SetBackend(&CaptureLog);
    ElapsedTimeUnits = 0;
  }
  // The graphics, tables and scale are globals shared by all tests in the process, so what a test
  // changed is put back here. The canvas and log backend are detached as well, since the canvas
  // points into this fixture's Buffer.
  void TearDown() override {
    for (MenuGraphic& g : MenuGraphics) Install(g, nullptr);
    Install(IntroFont, nullptr);
    MenuGfx_SetCanvas(nullptr);
    Log_SetBackend(nullptr);
    std::fill(std::begin(FontWidthTable), std::end(FontWidthTable), 0);
    std::fill(std::begin(IntroFontWidths), std::end(IntroFontWidths), 0);
    std::fill(std::begin(CloudTable), std::end(CloudTable), 0);
    GlowScale = ONE_FIXED;
  }

  // Canvas coordinates, with the guard border reachable through negative or too large ones: x runs
  // from -40 to 679 and y from -40 to 519. The canvas origin is word 40 * 720 + 40 = 28840 of the
  // buffer.
  uint16_t& At(int x, int y) { return Buffer[(size_t)(y + GuardRows) * Pitch + x + GuardColumns]; }

  bool GuardIntact() {
    for (int y = -GuardRows; y < H + GuardRows; ++y)
      for (int x = -GuardColumns; x < W + GuardColumns; ++x)
        if ((x < 0 || y < 0 || x >= W || y >= H) && At(x, y) != Guard) return false;
    return true;
  }

  // Counts canvas pixels that differ from Background. As Background is 0, a pixel drawn in black
  // counts as unchanged, so tests that rely on the count use colours that pack to something other
  // than 0.
  int CountChanged() {
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) n += At(x, y) != Background;
    return n;
  }

  uint16_t Background = 0;
  std::vector<uint16_t> Buffer;
};

uint16_t Pack(int r, int g, int b) { return Rgb565_Pack(r, g, b); }

TEST(Rgb565, ExpandsAndPacksWithClamping) {
  // Expanding shifts the field up and leaves the low bits zero, so full white reads back as 31 * 8
  // = 248 and 63 * 4 = 252, not 255.
  EXPECT_EQ(Rgb565_Red(0xFFFF), 248);
  EXPECT_EQ(Rgb565_Green(0xFFFF), 252);
  EXPECT_EQ(Rgb565_Blue(0xFFFF), 248);
  EXPECT_EQ(Rgb565_Green(0x07E0), 252);
  EXPECT_EQ(Pack(255, 255, 255), 0xFFFF);
  // 300 clamps to 255, -5 clamps to 0, and 7 is lost because blue keeps only its top five bits (7
  // >> 3 = 0).
  EXPECT_EQ(Pack(300, -5, 7), 0xF800);
  EXPECT_EQ(Pack(8, 4, 8), 0x0821);
}

// ---------------------------------------------------------------- graphics

// A 2x1 graphic: a black texel, then (100, 200, 40), drawn over 0x4208
// (channels 64, 64, 64).
TEST_F(MenuSurfaceTest, GraphicAddsCopiesOrReplacesByBrightness) {
  Install(MenuGraphics[3], MakeImage(2, 1, [](int x, int) { return x ? Rgb{100, 200, 40} : Rgb{0, 0, 0}; }));
  struct Case {
    const char* name;
    // Each case must land on pixels 10 and 11. Adding at 1.0 gives 64 + 100 = 164, 64 + 200
    // clamped to 255, and 64 + 40 = 104; at 0.5 the texel is halved before it is added. Just above
    // 1.0 the texels are copied unscaled and black overwrites too, while the scaled draw replaces
    // the pixel but leaves black texels transparent. The aligned cases pass x = 12 (less the width
    // 2) and x = 11 (less half of it).
    std::function<void()> draw;
    uint16_t underBlack, underColour;
  } cases[] = {
      {"additive at 1.0", [] { MenuGfx_DrawGraphic(3, 10, 10, ONE_FIXED, 0); }, 0x4208, Pack(164, 255, 104)},
      {"additive at 0.5", [] { MenuGfx_DrawGraphic(3, 10, 10, ONE_FIXED / 2, 0); }, 0x4208, Pack(114, 164, 84)},
      {"copied above 1.0", [] { MenuGfx_DrawGraphic(3, 10, 10, ONE_FIXED + 1, 0); }, 0x0000, Pack(100, 200, 40)},
      {"scaled replaces", [] { MenuGfx_DrawGraphicScaled(3, 10, 10, ONE_FIXED / 2, 0); }, 0x4208, Pack(50, 100, 20)},
      {"right-aligned", [] { MenuGfx_DrawGraphic(3, 12, 10, ONE_FIXED, 1); }, 0x4208, Pack(164, 255, 104)},
      {"centred", [] { MenuGfx_DrawGraphic(3, 11, 10, ONE_FIXED, 2); }, 0x4208, Pack(164, 255, 104)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(10, 10) = At(11, 10) = 0x4208;
    c.draw();
    EXPECT_EQ(At(10, 10), c.underBlack);
    EXPECT_EQ(At(11, 10), c.underColour);
    // With the two expected pixels put back, anything still counted was drawn in the wrong place.
    At(10, 10) = At(11, 10) = Background;
    EXPECT_EQ(CountChanged(), 0);
  }
  MenuGfx_DrawGraphic(3, 10, 10, ONE_FIXED + 1, 3);
  EXPECT_EQ(CountChanged(), 0) << "alignment 3 draws nothing";
}

TEST_F(MenuSurfaceTest, ClippedGraphicDrawsOnlyItsRowBand) {
  Install(MenuGraphics[2], Solid(4, 10, {255, 255, 255}));
  MenuGfx_DrawGraphicClipped(2, 0, 100, ONE_FIXED, 0, 103, 105);
  // Both ends of the band are inclusive: rows 103, 104 and 105 of a graphic 4 pixels wide give the
  // 12 pixels counted below.
  for (int y = 98; y < 112; ++y) EXPECT_EQ(At(0, y) != Background, y >= 103 && y <= 105) << y;
  EXPECT_EQ(CountChanged(), 12);
}

// Every primitive placed across or beyond each edge writes only inside
// the surface, and what lies inside is drawn.
TEST_F(MenuSurfaceTest, NothingIsWrittenOutsideTheSurface) {
  // The constant blue of 8 packs to 1, so no texel of this graphic is black and the pixel count
  // further down is exact.
  Install(MenuGraphics[2], MakeImage(32, 32, [](int x, int y) { return Rgb{uint8_t(8 * x), uint8_t(4 * y), 8}; }));
  Install(MenuGraphics[MenuGfx_LargeFont], Solid(256, 256, {0, 0, 255}));
  Install(MenuGraphics[MenuGfx_GlowLeft], Solid(40, 30, {80, 0, 0}));
  Install(MenuGraphics[MenuGfx_GlowMiddle], Solid(3, 30, {0, 80, 0}));
  Install(MenuGraphics[MenuGfx_GlowRight], Solid(40, 30, {0, 0, 80}));
  // 95 cells of 33 rows hold the characters from the space to '~'.
  Install(IntroFont, Solid(30, 33 * 95, {200, 200, 200}));
  MenuGfx_MeasureIntroFont();
  std::fill(std::begin(FontWidthTable) + 32, std::end(FontWidthTable), 12);
  // Intro glyphs are multiplied by this table, which is otherwise zero here; without full
  // brightness they would draw only black.
  std::fill(std::begin(CloudTable), std::end(CloudTable), ONE_FIXED);
  // The placements cover a partial overlap at the top left and bottom right, graphics wholly off
  // each side, and single-pixel overlaps: at (639, 479) only the first texel is on the canvas, at
  // (-31, -31) only the last one of a 32x32 graphic.
  const int positions[][2] = {{-10, -10}, {620, 470}, {-1000, 240}, {320, -1000}, {1000, 1000}, {639, 479}, {-31, -31}};
  const std::function<void(int, int)> draws[] = {
      [](int x, int y) { MenuGfx_DrawGraphic(2, x, y, ONE_FIXED, 0); },
      [](int x, int y) { MenuGfx_DrawGraphic(2, x, y, 2 * ONE_FIXED, 0); },
      [](int x, int y) { MenuGfx_DrawGraphicScaled(2, x, y, ONE_FIXED, 0); },
      [](int x, int y) { MenuGfx_DrawGraphicClipped(2, x, y, ONE_FIXED, 0, -50, 600); },
      [](int x, int y) { MenuGfx_DrawGlowBarMiddle(x, y, ONE_FIXED, 100); },
      [](int x, int y) { MenuGfx_DrawIntroFontText("Menu ~~", x, y, ONE_FIXED, 0); },
      [](int x, int y) { MenuGfx_DrawLargeFontText("Large ~", x, y, ONE_FIXED, ONE_FIXED, ONE_FIXED, ONE_FIXED); },
      [](int x, int y) { MenuGfx_TintRect(x, y, x + 50, y + 50, 255, 255, 255); },
      [](int x, int y) {
        MenuBox box = {x, y, x + 40, y + 40};
        MenuGfx_DrawWrappedText("wrapped words here", &box, ONE_FIXED, nullptr, nullptr);
      },
  };
  for (size_t d = 0; d < std::size(draws); ++d)
    for (const auto& p : positions) {
      SCOPED_TRACE(testing::Message() << "primitive " << d << " at " << p[0] << "," << p[1]);
      draws[d](p[0], p[1]);
      // Checked after each draw and fatal, so the trace names the first primitive and position
      // that wrote outside.
      ASSERT_TRUE(GuardIntact());
    }
  // The graphic at (-10, -10) shows its texel (10, 10) at the corner.
  SetUp();
  MenuGfx_DrawGraphic(2, -10, -10, 2 * ONE_FIXED, 0);
  EXPECT_EQ(At(0, 0), Pack(80, 40, 8));
  // Canvas pixel 21 shows texel 31, the graphic's last: 8 * 31 = 248 and 4 * 31 = 124. That leaves
  // 32 - 10 = 22 rows and columns visible.
  EXPECT_EQ(At(21, 21), Pack(248, 124, 8));
  EXPECT_EQ(CountChanged(), 22 * 22);
  MenuGfx_DimScreen(4 * ONE_FIXED);
  MenuGfx_DrawPanelBackground(ONE_FIXED);
  MenuGfx_ClearScreen();
  EXPECT_EQ(CountChanged(), 0);
  EXPECT_TRUE(GuardIntact());
}

TEST_F(MenuSurfaceTest, TintOutlineAndDim) {
  At(5, 5) = 0x0001;
  MenuGfx_TintRect(5, 5, 7, 6, 0x80, 0, 0);
  // Red 0x80 becomes field value 16, or 0x8000, and the blue bit already in the pixel survives.
  // Both corners are inclusive, so x 5 to 7 and y 5 to 6 make 6 pixels.
  EXPECT_EQ(At(5, 5), 0x8001);
  EXPECT_EQ(At(7, 6), 0x8000);
  EXPECT_EQ(CountChanged(), 6);
  MenuGfx_TintRect(9, 0, 8, 10, 255, 255, 255);
  EXPECT_EQ(CountChanged(), 6) << "x1 < x0 draws nothing";

  SetUp();
  MenuGfx_DrawPanelBackground(ONE_FIXED / 2);  // grey 127
  uint16_t grey = Pack(127, 127, 127);
  for (auto [x, y] : {std::pair{10, 150}, {630, 150}, {10, 400}, {630, 400}, {10, 151}, {630, 399}, {320, 150}})
    EXPECT_EQ(At(x, y), grey) << x << "," << y;
  // The outline runs from 10 to 630 and from 150 to 400, inclusive: two rows of 621 pixels, and
  // two sides of 251 less the corners already counted.
  EXPECT_EQ(CountChanged(), 2 * 621 + 2 * 249);

  SetUp();
  for (int y = 0; y < H; ++y) std::fill_n(&At(0, y), W, Pack(200, 100, 80));
  MenuGfx_DimScreen(ONE_FIXED / 2);
  EXPECT_EQ(At(0, 59), Pack(200, 100, 80));
  // Dimming works on the packed fields, not on 8-bit channels. (200, 100, 80) packs to fields 25,
  // 25 and 10, which halve to 12, 12 and 5. Only rows 60 to 419 are affected, as the checks on
  // both sides of each border show.
  EXPECT_EQ(At(0, 60), (25 / 2) << 11 | (25 / 2) << 5 | 10 / 2);
  EXPECT_EQ(At(639, 419), At(0, 60));
  EXPECT_EQ(At(0, 420), Pack(200, 100, 80));
  MenuGfx_DimScreen(4 * ONE_FIXED);
  // This starts from the dimmed fields: 12 * 4 = 48 clamps to 31 in red but fits in green's six
  // bits, and 5 * 4 = 20 stays in blue.
  EXPECT_EQ(At(0, 60), 31 << 11 | 48 << 5 | 20) << "fields clamp at 31, 63, 31";
}

// ---------------------------------------------------------------- intro font

// Glyphs of a 30-wide font: the space, then '!' with ink up to column 6,
// '"' with ink in column 0 only (not measured); no ink on a cell's top row.
RenderTexture* SmallIntroFont() {
  return MakeImage(30, 33 * 3, [](int x, int y) {
    int glyph = y / 33, row = y % 33;
    bool ink = row >= 1 && ((glyph == 1 && x <= 6) || (glyph == 2 && x == 0));
    return ink ? Rgb{120, 120, 120} : Rgb{0, 0, 0};
  });
}

TEST_F(MenuSurfaceTest, IntroFontAdvancesFromTheBlueChannel) {
  Install(IntroFont, SmallIntroFont());
  MenuGfx_MeasureIntroFont();
  // The space has no ink, yet it gets 5 where an inkless glyph gets 2, so its advance is not
  // measured. For '!' the last inked column 6 plus 2 gives 8.
  EXPECT_EQ(IntroFontWidths[' '], 5);
  EXPECT_EQ(IntroFontWidths['!'], 8);
  EXPECT_EQ(IntroFontWidths['"'], 2);
  EXPECT_EQ(IntroFontWidths['#'], 0);
  // 8 + 5 + 2 = 15: '#' lies past the image's three glyphs, and the bytes outside the font's range
  // add nothing.
  EXPECT_EQ(MenuGfx_IntroFontStringWidth("! \"#\x01\xF0"), 15);
}

// Characters past the font's glyphs draw nothing and do not advance; the
// last glyph's rows stop at the image's end.
TEST_F(MenuSurfaceTest, IntroTextSkipsCharactersWithoutGlyphs) {
  Install(IntroFont, SmallIntroFont());
  MenuGfx_MeasureIntroFont();
  std::fill(std::begin(CloudTable), std::end(CloudTable), ONE_FIXED);
  // Text in these tests is drawn at a quarter brightness because at that level no glow bar is
  // drawn, which would disturb the pixel counts.
  EXPECT_EQ(MenuGfx_DrawIntroFontText("#~\xFF", 100, 100, ONE_FIXED / 4, 0), 100);
  EXPECT_EQ(CountChanged(), 0);
  // The last glyph's 33rd row would be past the image: 32 rows are drawn.
  EXPECT_EQ(MenuGfx_DrawIntroFontText("\"", 100, 100, ONE_FIXED / 4, 0), 102);
  EXPECT_EQ(CountChanged(), 32);
  EXPECT_EQ(MenuGfx_DrawIntroFontText("!", 200, 200, ONE_FIXED / 4, 0), 208);
  // '!' adds 7 inked columns over 32 rows. Its 33rd drawn row is the top row of the next cell,
  // which is why the test font keeps top rows free of ink.
  EXPECT_EQ(CountChanged(), 32 + 7 * 32);
  // The cell's first row is skipped: row 0 has no ink, yet the pixel at the text's own y is lit.
  // The value is 120 / 4 = 30.
  EXPECT_EQ(At(200, 200), Pack(30, 30, 30));
}

// The shimmer: each texel's brightness comes from the cloud table at
// ((T/128 + row) & 127) + ((k + T/64 + pen) & 127) * 128, k the columns
// still to draw.
TEST_F(MenuSurfaceTest, IntroGlyphShimmerReadsTheCloudTable) {
  Install(IntroFont, MakeImage(30, 66, [](int, int) { return Rgb{200, 200, 200}; }));
  MenuGfx_MeasureIntroFont();  // '!' advances 2 + 29, drawn 30 wide
  ElapsedTimeUnits = 3 * 128;
  const int x = 50, y = 70;
  const int row = y + 5, column = 2;  // k = 30 - 2
  // A single entry is lit. Here T/128 is 3 and T/64 is 6, so the index is (3 + 75) + (28 + 6 + 50)
  // * 128 = 78 + 84 * 128 = 10830. The rest of the table is zero, so exactly one pixel may appear,
  // at 200 * 1/4 * 1/2 = 25.
  CloudTable[((3 + row) & 127) + ((28 + 6 + x) & 127) * 128] = ONE_FIXED / 2;
  MenuGfx_DrawIntroFontText("!", x, y, ONE_FIXED / 4, 0);
  EXPECT_EQ(At(x + column, row), Pack(25, 25, 25));
  EXPECT_EQ(CountChanged(), 1);
}

// The glow bar of intro text: left piece ending 18 pixels into the text,
// the middle stretched over the width less 36, the right piece 18 pixels
// before the end, or at x + 18 for short text.
TEST_F(MenuSurfaceTest, IntroTextGlowPieces) {
  // Black glyphs draw nothing visible, which leaves only the glow pieces on the canvas. The
  // advance is then set by hand to a round 30.
  Install(IntroFont, Solid(30, 66, {0, 0, 0}));
  MenuGfx_MeasureIntroFont();
  IntroFontWidths['!'] = 30;
  Install(MenuGraphics[MenuGfx_GlowLeft], Solid(20, 10, {200, 0, 0}));
  // Only column 0 is bright, so the expected solid 200 shows that the stretched middle repeats
  // that column and does not sample across the piece.
  Install(MenuGraphics[MenuGfx_GlowMiddle], MakeImage(4, 10, [](int x, int) { return Rgb{0, uint8_t(x ? 10 : 200), 0}; }));
  Install(MenuGraphics[MenuGfx_GlowRight], Solid(20, 10, {0, 0, 200}));
  struct Case {
    const char* text;
    int rightX, middleWidth, end;
  } cases[] = {{"!", 118, 0, 130}, {"!!", 142, 24, 160}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    EXPECT_EQ(MenuGfx_DrawIntroFontText(c.text, 100, 100, ONE_FIXED, 0), c.end);
    for (int y = 88; y < 106; ++y)
      for (int x = 90; x < 170; ++x) {
        uint16_t expected = Background;
        if (y >= 92 && y < 102) {
          if (x >= 98 && x < 118) expected = Pack(200, 0, 0);
          if (x >= 118 && x < 118 + c.middleWidth) expected = Pack(0, 200, 0);
          if (x >= c.rightX && x < c.rightX + 20) expected = Pack(0, 0, 200);
        }
        ASSERT_EQ(At(x, y), expected) << x << "," << y;
      }
  }
  SetUp();
  MenuGfx_DrawIntroFontText("!!", 100, 100, ONE_FIXED / 4, 0);
  EXPECT_EQ(CountChanged(), 0) << "no glow at a quarter brightness or less";
  GlowScale = ONE_FIXED / 2;
  MenuGfx_DrawIntroFontTextClipped("!", 100, 100, ONE_FIXED, 0, 95, 96);
  // GlowScale halves the left piece's 200 to 100. The clip band keeps rows 95 and 96, each with
  // the 20 left and 20 right pixels, as the middle is empty for one character.
  EXPECT_EQ(At(98, 95), Pack(100, 0, 0));
  EXPECT_EQ(CountChanged(), 2 * 40);
}

// ---------------------------------------------------------------- large font

// A 256x256 font whose glyph c has ink (blue >= 128) from column 2 up to
// column r of its cell; some glyphs have no ink, or ink of blue 127 only.
int InkColumn(int c) { return c % 7 == 0 ? 0 : 2 + c % 14; }

RenderTexture* GeneratedLargeFont(int height) {
  return MakeImage(256, height, [](int x, int y) {
    // The sheet is a grid of 16x16 cells whose first row starts at character 32, hence the + 2.
    int c = (y / 16 + 2) * 16 + x / 16, col = x % 16, row = y % 16;
    if (row == 0 || row == 15 || c > 254) return Rgb{0, 0, 0};
    int r = InkColumn(c);
    // Blue 127 is one below the level that counts as ink. Red and green are full, so measuring by
    // either of them would give 'q' a wrong advance.
    if (c == 'q') return col >= 2 && col <= 9 ? Rgb{255, 255, 127} : Rgb{0, 0, 0};
    return r && col >= 2 && col <= r ? Rgb{0, 0, uint8_t(128 + col)} : Rgb{0, 0, 0};
  });
}

TEST_F(MenuSurfaceTest, LargeFontAdvancesMeasured) {
  // Marks entries that measuring must leave alone: the two below the space and the one after 254.
  FontWidthTable[0] = FontWidthTable[31] = FontWidthTable[255] = 99;
  Install(MenuGraphics[MenuGfx_LargeFont], GeneratedLargeFont(256));
  MenuGfx_MeasureLargeFont();
  // The generated space has ink up to column 6, which would measure as 7, so the 3 shows that its
  // advance is fixed.
  EXPECT_EQ(FontWidthTable[' '], 3);
  for (int c = 33; c <= 254; ++c) {
    // The advance is the last inked column plus 1, and 2 for a cell without ink. 'A' (65) has ink
    // up to column 11 and advances 12.
    int expected = c == 'q' || !InkColumn(c) ? 2 : InkColumn(c) + 1;
    EXPECT_EQ(FontWidthTable[c], expected) << c;
  }
  EXPECT_EQ(FontWidthTable[0], 99);
  EXPECT_EQ(FontWidthTable[31], 99);
  EXPECT_EQ(FontWidthTable[255], 99);
}

// A font image shorter than the grid: cells past its end measure and draw
// as empty.
TEST_F(MenuSurfaceTest, LargeFontCellsPastASmallImageAreEmpty) {
  Install(MenuGraphics[MenuGfx_LargeFont], GeneratedLargeFont(40));
  MenuGfx_MeasureLargeFont();
  EXPECT_EQ(FontWidthTable['!'], InkColumn('!') + 1);
  EXPECT_EQ(FontWidthTable['p'], 2);
  // 5 + 3 * 2 = 11. The cells of these characters start at row 80, past the 40 rows of the image;
  // on a full sheet 'z' would have ink and advance 13.
  EXPECT_EQ(MenuGfx_DrawLargeFontText("pz~", 5, 5, ONE_FIXED, ONE_FIXED, ONE_FIXED, ONE_FIXED), 11);
  EXPECT_EQ(CountChanged(), 0);
}

TEST_F(MenuSurfaceTest, LargeFontTextColoursAlignsAndSkipsHighBytes) {
  Install(MenuGraphics[MenuGfx_LargeFont], Solid(256, 256, {200, 100, 160}));
  FontWidthTable['A'] = 10;
  FontWidthTable['B'] = 7;
  for (int c = 128; c < 256; ++c) FontWidthTable[c] = 9;

  // The byte 0xC8 has an advance of 9 in the table but is skipped, so the end is 20 + 10 + 7 = 37.
  // The literal is split because a hex escape would otherwise swallow the B as another digit.
  EXPECT_EQ(MenuGfx_DrawLargeFontText("A\xC8" "B", 20, 30, ONE_FIXED, ONE_FIXED, ONE_FIXED / 2, 0), 37);
  EXPECT_EQ(At(20, 30), Pack(200, 50, 0));
  EXPECT_EQ(At(41, 44), Pack(200, 50, 0)) << "B drawn right after A, at 30";
  EXPECT_EQ(At(45, 44), Background);
  // A covers x 20 to 34 and B x 30 to 44, together 25 columns of 15 rows.
  EXPECT_EQ(CountChanged(), 25 * 15) << "A and B overlap: B starts 10 pixels after A";
  EXPECT_EQ(MenuGfx_LargeFontStringWidth("A\xC8" "B"), 17);

  struct Case {
    int align, x, returned, left;
  } cases[] = {{0, 100, 117, 100}, {1, 100, 100, 83}, {2, 100, 109, 92}, {3, 100, 0, -1}, {-1, 100, 0, -1}};
  // "AB" is 17 wide: right alignment starts at 100 - 17 = 83, centring at 100 - 8 = 92, and the
  // return value is the end of the text. An unknown alignment returns 0 and draws nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    SetUp();
    EXPECT_EQ(MenuGfx_DrawLargeFontTextAligned("AB", c.x, 200, ONE_FIXED / 2, c.align), c.returned);
    if (c.left < 0) {
      EXPECT_EQ(CountChanged(), 0);
    } else {
      EXPECT_EQ(At(c.left, 200), Pack(100, 50, 80));
      EXPECT_EQ(At(c.left - 1, 200), Background);
    }
  }
  SetUp();
  MenuGfx_DrawLargeFontTextAlignedColoured("A", 0, 0, ONE_FIXED, 0, 0, ONE_FIXED, 2 * ONE_FIXED);
  // The blue factor of 2.0 takes 160 to 320, which clamps to 255.
  EXPECT_EQ(At(0, 0), Pack(0, 100, 255));
}

// Wrapped text in a box: all advances 10, the space 5.
TEST_F(MenuSurfaceTest, WrappedTextLayout) {
  std::fill(std::begin(FontWidthTable) + 33, std::end(FontWidthTable), 10);
  FontWidthTable[' '] = 5;
  const std::string long25(25, 'a');
  struct Case {
    const char* name;
    std::string text;
    MenuBox box;
    int x, y;
  } cases[] = {
      {"one line centred", "abc", {0, 0, 100, 100}, 65, 42},
      {"empty at the centre", "", {0, 0, 100, 100}, 50, 42},
      {"exact fit stays on one line", "aaaaa aaaa", {0, 0, 100, 100}, 97, 42},
      {"second word wraps", "aaaaa aaaaa", {0, 0, 100, 100}, 50, 50},
      {"long word broken at the edge", long25, {0, 0, 100, 100}, 50, 57},
      {"stops at y1", long25, {0, 0, 100, 40}, 100, 20},
      {"past 'z' neither drawn nor advanced", "a{b|", {10, 0, 110, 15}, 70, 0},
      {"no room for a line", "abc", {0, 0, 100, 10}, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start values that no case expects, so a call that fails to set its outputs is noticed. The
    // font image is installed only after this loop: the layout depends on the advances alone.
    int x = -1, y = -1;
    MenuGfx_DrawWrappedText(c.text.c_str(), &c.box, ONE_FIXED, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  // Drawn: the first glyph of the second line at the box's left edge.
  Install(MenuGraphics[MenuGfx_LargeFont], Solid(256, 256, {0, 0, 200}));
  MenuBox box = {20, 20, 120, 120};
  MenuGfx_DrawWrappedText("aaaaa bbbbb", &box, ONE_FIXED, nullptr, nullptr);
  EXPECT_EQ(At(20, 20 + 35 + 15), Pack(0, 0, 200));
  EXPECT_EQ(At(19, 20 + 35 + 15), Background);
  // Five glyphs span 4 * 10 + 15 = 55 pixels because neighbours overlap by 5. The two lines are 15
  // rows apart and do not overlap.
  EXPECT_EQ(CountChanged(), 2 * 55 * 15) << "glyphs 15 wide, 10 apart";
}

// ---------------------------------------------------------------- calibration

TEST_F(MenuSurfaceTest, CloudTableFromTheFractal) {
  struct Case {
    int w, h;
    uint8_t red;
    Fixed entry, unset;
    const char* log;
  } cases[] = {
      {128, 128, 128, 32896, 32896,
       "MENU: fractal 128x128 -> CloudTable mean 0.500 (stock 0.546) -> scale 1.000 (untouched)"},
      {128, 128, 192, 35949, 35949, "MENU: fractal 128x128 -> CloudTable mean 0.750 (stock 0.546) -> scale 0.729"},
      {200, 64, 255, 65536, 0, "MENU: fractal 128x64 -> CloudTable mean 0.500 (stock 0.546) -> scale 1.000 (untouched)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    LogLines.clear();
    Install(MenuGraphics[MenuGfx_Fractal], Solid(c.w, c.h, {c.red, 0, 0}));
    MenuGfx_BuildCloudTable();
    EXPECT_EQ(CloudTable[0], c.entry);
    EXPECT_EQ(CloudTable[127 * 128 + 63], c.entry);
    // The table is indexed by column * 128 + row, so this is row 127, which the 64-row image
    // lacks. The previous case had filled it, so the 0 also shows that a rebuild clears old
    // entries.
    EXPECT_EQ(CloudTable[127 * 128 + 127], c.unset);
    EXPECT_THAT(LogLines, testing::ElementsAre(c.log));
  }
}

TEST_F(MenuSurfaceTest, GlowScaleFromTheMiddlePiece) {
  struct Case {
    RenderTexture* image;
    Fixed scale;
    const char* log;
  } cases[] = {
      {nullptr, ONE_FIXED, "MENU: glowy_middle absent -> glow scale 1.000 (untouched)"},
      {Solid(4, 10, {10, 86, 0}), ONE_FIXED, "MENU: glowy_middle 4x10 peak 86 (stock 86) -> glow scale 1.000 (untouched)"},
      {MakeImage(4, 10, [](int x, int y) { return Rgb{0, 0, uint8_t(x == 3 && y == 9 ? 120 : 5)}; }), 86 * 65536 / 120,
       "MENU: glowy_middle 4x10 peak 120 (stock 86) -> glow scale 0.717"},
      {Solid(4, 10, {87, 0, 0}), 86 * 65536 / 87, "MENU: glowy_middle 4x10 peak 87 (stock 86) -> glow scale 0.988"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    LogLines.clear();
    // A leftover value, so the cases that expect ONE_FIXED show that measuring resets the scale
    // even without an image.
    GlowScale = 12345;
    Install(MenuGraphics[MenuGfx_GlowMiddle], c.image);
    MenuGfx_MeasureGlow();
    EXPECT_EQ(GlowScale, c.scale);
    EXPECT_THAT(LogLines, testing::ElementsAre(c.log));
  }
}

// ---------------------------------------------------------------- loading

std::string LE(uint32_t v, int n) {
  std::string s;
  // Lowest byte first. n may be at most 4, as a larger shift of a 32-bit value is undefined.
  for (int i = 0; i < n; ++i) s += (char)(v >> (8 * i));
  return s;
}

// A 24-bit BMP, rows bottom first, laid out by hand.
std::string Bmp24(int w, int h, const TexelFunction& texel) {
  // BMP rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and are stored as 12.
  int rowBytes = (3 * w + 3) & ~3;
  std::string pixels;
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      Rgb c = texel(x, y);
      row += {(char)c.B, (char)c.G, (char)c.R};
    }
    row.resize(rowBytes, '\0');
    pixels += row;
  }
  // The 14-byte file header and the 40-byte info header put the pixels at offset 54. The positive
  // height is what marks the rows as stored bottom first.
  return "BM" + LE(54 + pixels.size(), 4) + LE(0, 4) + LE(54, 4) + LE(40, 4) + LE(w, 4) + LE(h, 4) + LE(1, 2) +
         LE(24, 2) + LE(0, 4) + LE(pixels.size(), 4) + LE(2835, 4) + LE(2835, 4) + LE(0, 4) + LE(0, 4) + pixels;
}

// A fast-file archive of (name, bytes) members.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string dir, data;
  for (const auto& [name, bytes] : members) {
    std::string e = LE(data.size(), 4) + LE(bytes.size(), 4) + name;
    // An entry is two 4-byte numbers, the name and zero padding to a multiple of 4. Adding 12 and
    // rounding down leaves at least one zero after the name: 5 characters give 16 bytes, and 8
    // characters give 20 with four zeros. The offset stored in the entry counts from the start of
    // the data block.
    e.resize((12 + name.size()) & ~(size_t)3, '\0');
    dir += e;
    data += bytes;
  }
  return "UFFL" + LE(0, 4) + LE(members.size(), 4) + LE(dir.size(), 4) + LE(data.size(), 4) + dir + data;
}

class MenuLoadingTest : public MenuSurfaceTest {
 protected:
  // Sets up an empty game directory on top of the base fixture. The environment variable is
  // cleared and the placeholder files are written before InitGameDirectories, and the empty index
  // must exist before ffInit reads it.
  void SetUp() override {
    MenuSurfaceTest::SetUp();
    unsetenv("KEZ_DATA");
    for (const char* m : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"}) Put(m, "");
    InitGameDirectories("nightspire", dir.path().c_str());
    ffUnloadAll();
    ASSERT_EQ(ffInit("fastfile/ffinfo.txt", "fastfile/"), 1);
    QelRegisterAll();
  }
  // The graphics are released through the real code first, which leaves the image pointers null,
  // so the base TearDown does not free them again.
  void TearDown() override {
    ReleaseAllKezMenuGfx();
    ffUnloadAll();
    MenuSurfaceTest::TearDown();
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    kez_test::WriteFile(dir / name, bytes);
  }
  // Replaces the empty index with one that maps the graphics/ prefix to a single archive. The
  // index is read by ffInit, so the old state is unloaded and it is initialised again.
  void IndexArchive(const std::vector<std::pair<std::string, std::string>>& members) {
    Put("fastfile/graphics.ffl", Archive(members));
    Put("fastfile/ffinfo.txt", "graphics/;graphics.ffl\n");
    ffUnloadAll();
    ASSERT_EQ(ffInit("fastfile/ffinfo.txt", "fastfile/"), 1);
  }
  kez_test::TempDir dir;
};

TEST_F(MenuLoadingTest, ImagePathSearchRules) {
  Put("graphics/menus/Title.RIM", "x");
  std::filesystem::create_directories(dir / "graphics/menus/folder.rim");
  char buffer[32];
  struct Case {
    const char* name;
    int flags;
    size_t length;
    const char* path;  // null: not found
  } cases[] = {
      {"any/name.bmp", 0, 13, "any/name.bmp"},
      {"any/name.bmp", 0, 12, nullptr},
      {"menus\\title.rim", 0x20, sizeof buffer, "graphics\\menus\\title.rim"},
      {"menus\\title.rim", 0x20 | 0x10B, sizeof buffer, "graphics\\menus\\title.rim"},
      {"menus\\title.rim", 0x20, 25, "graphics\\menus\\title.rim"},
      {"menus\\title.rim", 0x20, 24, nullptr},
      {"menus\\missing.rim", 0x20, sizeof buffer, nullptr},
      {"menus\\folder.rim", 0x20, sizeof buffer, nullptr},
      {"menus\\title.rim", 0x40, sizeof buffer, nullptr},
      {"menus\\title.rim", 0x60, sizeof buffer, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " flags " << c.flags << " length " << c.length);
    const char* got = resolve_image_path(buffer, c.length, c.name, c.flags);
    if (c.path) {
      ASSERT_EQ(got, buffer);
      EXPECT_STREQ(got, c.path);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
  // The archives come before the directory.
  IndexArchive({{"graphics/menus\\title.rim", "y"}});
  // The file on disk still exists. The forward slash after "graphics" tells the archive's result
  // from the folder's, which had a backslash.
  EXPECT_STREQ(resolve_image_path(buffer, sizeof buffer, "menus\\title.rim", 0x20), "graphics/menus\\title.rim");
}

// Graphics load from the archives or the graphics folder; missing rows
// stay empty; the calibration runs on what was loaded.
TEST_F(MenuLoadingTest, LoadAllFromArchiveAndFolder) {
  auto fractal = Bmp24(128, 128, [](int, int) { return Rgb{128, 10, 10}; });
  IndexArchive({{"graphics/menus\\fractal.rim", fractal}});
  Put("graphics/menus/introfont.rim", Bmp24(30, 66, [](int x, int) { return Rgb{0, 0, uint8_t(x < 4 ? 90 : 0)}; }));
  Put("graphics/common/AA_Font.rim", Bmp24(16, 16, [](int, int) { return Rgb{0, 0, 0}; }));
  InitialiseMenuGfx();
  LoadAllKezMenuGfx();
  EXPECT_EQ(MenuGraphics[MenuGfx_Fractal].Width, 128);
  EXPECT_EQ(MenuGfx_GetGraphicHeight(MenuGfx_Fractal), 128);
  EXPECT_EQ(MenuGraphics[MenuGfx_LargeFont].Width, 16);
  EXPECT_EQ(MenuGraphics[MenuGfx_Title].Image, nullptr);
  EXPECT_EQ(MenuGfx_GetGraphicHeight(MenuGfx_Title), 0);
  EXPECT_EQ(IntroFont.Height, 66);
  // Ink in columns 0 to 3 gives 3 + 2 = 5. The large font below is a single 16x16 cell, so '!'
  // lies outside it and gets the advance of an empty cell.
  EXPECT_EQ(IntroFontWidths['!'], 5);
  EXPECT_EQ(FontWidthTable['!'], 2);
  EXPECT_EQ(CloudTable[5], 32896);
  // Exactly two messages in this order: the cloud table is built before the glow is measured.
  EXPECT_THAT(LogLines, testing::ElementsAre(testing::StartsWith("MENU: fractal 128x128"),
                                             "MENU: glowy_middle absent -> glow scale 1.000 (untouched)"));
  EXPECT_EQ(MenuGraphics[MenuGfx_FirstSplash].Image, nullptr) << "splash rows load on demand";
  Put("graphics/vorraksplash/splash00.rim", Bmp24(3, 2, [](int, int) { return Rgb{1, 2, 3}; }));
  MenuGfx_LoadGraphic(MenuGfx_FirstSplash);
  MenuGfx_LoadGraphic(MenuGraphicCount);  // no such row: ignored
  EXPECT_EQ(MenuGraphics[MenuGfx_FirstSplash].Width, 3);
  ReleaseAllKezMenuGfx();
  EXPECT_EQ(MenuGraphics[MenuGfx_Fractal].Image, nullptr);
  EXPECT_EQ(IntroFont.Image, nullptr);
}

TEST_F(MenuLoadingTest, WrongIntroFontEndsTheProgram) {
  const char* first = "ERROR: I am going to give up now, because I don't like your font!\n";
  struct Case {
    int w, h;
    const char* size;
  } cases[] = {{32, 33, "Font Size: 32 x 33\n"}, {30, 34, "Font Size: 30 x 34\n"}};
  // The width must be 30 and the height a whole number of 33-row glyphs, so each case breaks one
  // of the two rules. EXPECT_EXIT runs the call in a child process, so the exit does not end the
  // test run.
  for (const Case& c : cases) {
    Put("graphics/menus/introfont.rim", Bmp24(c.w, c.h, [](int, int) { return Rgb{0, 0, 255}; }));
    EXPECT_EXIT(MenuGfx_LoadIntroFont(), testing::ExitedWithCode(1), testing::HasSubstr(std::string(first) + c.size));
  }
  std::filesystem::remove(dir / "graphics/menus/introfont.rim");
  // A missing font ends the same way as a wrong one, reported with size 0 x 0.
  EXPECT_EXIT(MenuGfx_LoadIntroFont(), testing::ExitedWithCode(1), testing::HasSubstr("Font Size: 0 x 0\n"));
}

}  // namespace
