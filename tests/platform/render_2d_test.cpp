// 2D drawing through the batch: image quads, rectangles, heads-up display
// text and digits, menu pieces, full-screen effects, the brightness table
// and ramp, all read back from the captured batch.
#include <string>
#include <vector>

#include "batch_capture.h"
#include "kez/input_requests.h"
#include "platform/fonts.h"
#include "platform/frametimer.h"
#include "win95/indexed_font.h"

namespace {

using namespace batch_capture;

// Calls the drawing functions, which queue quads in a shared batch, then flushes and compares the
// captured draws: corners, texture coordinates, colours, translucency mode, filter and order
// against depth-test switches. The inputs are largely globals such as FontWidthTable,
// HudTextScale, Kez.PlayerSpecies and RenderBatch, so a test sets the ones it depends on before it
// draws. The fixture gives the character codes below 128 a width of 10 and the rest 3, and zeroes
// the table afterwards. The brightness tests share one table and level, and those that need the
// neutral level afterwards put 128 back.
class Render2DTest : public Batch2DTest {
 protected:
  void SetUp() override {
    Batch2DTest::SetUp();
    for (int i = 0; i < 256; i++) FontWidthTable[i] = (signed char)(i < 128 ? 10 : 3);
  }
  void TearDown() override {
    for (signed char& w : FontWidthTable) w = 0;
    Batch2DTest::TearDown();
  }
};

// The 17 x 17 quad of a font cell at pen position (x, y).
Quad Glyph(long x, long y, unsigned char c) {
  // The font sheet has 16 cells of 16 texels to a row and starts at the space, code 32. For 'A'
  // (65), u is 1 * 16 = 16 and v is 33 rounded down to a multiple of 16, so 32. The parameter is
  // unsigned so that 0xE9 gives u 144 and v 192 instead of a negative row.
  long u = (c & 15) * 16, v = (c - 32) & ~15;
  return Rect(x - 1, y - 1, x + 16, y + 16, u, v, u + 17, v + 17);
}

TEST_F(Render2DTest, ImageQuadsAreAdditiveTwoTrianglesWithTheColourUnpacked) {
  // Colours go in as alpha, red, green, blue, so 0x80112233 comes back from Rgba as 0x11223380.
  // The second quad shares the image, so both must land in a single draw, with the second one's
  // indices starting at 4.
  Render_ImageQuad(FxImage, {{{10, 20, 1, 2}, {30, 20, 9, 2}, {30, 40, 9, 8}, {10, 40, 1, 8}}}, 0x80112233);
  Render_ImageQuad(FxImage, {{{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}}}, 0xFFFFFFFF);
  Draw d = FlushOne();
  EXPECT_EQ(d.texture, Texture(FxImage));
  EXPECT_EQ(d.mode, TRANSLUCENCY_ADDITIVE);
  ASSERT_EQ(d.Quads().size(), 2u);
  EXPECT_EQ(d.Quads()[0], Rect(10, 20, 30, 40, 1, 2, 9, 8));
  EXPECT_EQ(d.triangles, (std::vector<Tri>{{0, 2, 3}, {0, 1, 2}, {4, 6, 7}, {4, 5, 6}}));
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(d.Rgba(i), 0x11223380u);  // red, green, blue, alpha
    EXPECT_EQ(d.vertices[i].z, -1.0f);
    EXPECT_EQ(d.vertices[i].w, 1.0f);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(d.vertices[i].Specular), 0u);
  }
}

TEST_F(Render2DTest, TheDisplayScaleMovesPointsAboutItsCentre) {
  Render_SetScreenScale(2.0f, 100, 50);
  // With scale 2.0 about (100, 50), a point's distance from the centre doubles: (110, 60) is 10
  // right and 10 down and goes to (120, 70), while (90, 40) goes to (80, 30). The centre itself
  // stays put.
  Render_ImageQuad(FxImage, {{{100, 50, 0, 0}, {110, 50, 0, 0}, {110, 60, 0, 0}, {90, 40, 0, 0}}}, 0);
  Quad q = FlushOne().Quads()[0];
  EXPECT_EQ(q[0].x, 100);
  EXPECT_EQ(q[0].y, 50);
  EXPECT_EQ(q[2].x, 120);
  EXPECT_EQ(q[2].y, 70);
  EXPECT_EQ(q[3].x, 80);
  EXPECT_EQ(q[3].y, 30);
}

TEST_F(Render2DTest, ImagesWithoutATextureBindNone) {
  for (int image : {-1, (int)NoTextureImage, (int)ImageCount, MaxLevelImages, 100000}) {
    // A real texture is left bound first, so a null texture in the draw proves that the quad
    // unbound it. The image numbers lie below, at and far beyond the usable range. The texture
    // coordinates are dropped too: the third corner asks for u 9 and gets 0.
    RenderBatch.BoundTexture = Texture(FxImage);
    Render_ImageQuad(image, {{{0, 0, 5, 5}, {1, 0, 9, 5}, {1, 1, 9, 9}, {0, 1, 5, 9}}}, 0xFFFFFFFF);
    Draw d = FlushOne();
    EXPECT_EQ(d.texture, nullptr) << image;
    EXPECT_EQ(d.vertices.at(2).u, 0.0f) << image;
  }
}

TEST_F(Render2DTest, ImageQuadFilterFollowsSmoothingAndImageScale) {
  Render_SetImageScale(SheetImage, 128);  // 256 wide: scale 2.0
  Render_SetImageScale(FontImage, 256);   // scale 1.0
  struct Step {
    int smooth, image, filterBefore, filterAfter;
  };
  // The rows depend on their order. The fourth goes back to nearest because the third was smooth,
  // and the fifth repeats the fourth's input to show that this happens once. The last row leaves
  // ImageQuadSmooth at 0.
  const Step steps[] = {
      {0, FxImage, FILTER_NEAREST, FILTER_NEAREST},        // nothing asks: kept
      {0, FxImage, FILTER_CONFIGURED, FILTER_CONFIGURED},  // kept
      {1, FxImage, FILTER_NEAREST, FILTER_CONFIGURED},     // smoothed
      {0, FxImage, FILTER_CONFIGURED, FILTER_NEAREST},     // the quad after the smooth ones
      {0, FxImage, FILTER_CONFIGURED, FILTER_CONFIGURED},  // only once
      {0, SheetImage, FILTER_NEAREST, FILTER_CONFIGURED},  // a scaled image
      {0, FontImage, FILTER_NEAREST, FILTER_NEAREST},      // an entry of scale 1.0
  };
  Render_ImageQuad(FxImage, {}, 0);  // forget any smooth quad before
  for (size_t i = 0; i < std::size(steps); i++) {
    ImageQuadSmooth = steps[i].smooth;
    // The filter is set by hand before each quad, so the value afterwards shows whether the quad
    // changed it or left it alone.
    RenderBatch.CurrentFilter = steps[i].filterBefore;
    Render_ImageQuad(steps[i].image, {}, 0);
    EXPECT_EQ(RenderBatch.CurrentFilter, steps[i].filterAfter) << "step " << i;
  }
}

TEST_F(Render2DTest, TranslucentRectsCoverUpToTheLastPixelUntextured) {
  // Left bound so that the null texture below shows the rectangles unbinding it.
  RenderBatch.BoundTexture = Texture(FxImage);
  // Right and bottom are exclusive, so the quad ends one short of them: 30 and 40 become 29 and
  // 39. The rectangle from 50 to 50 has no height and adds no quad, which is why three quads come
  // out of four calls.
  Render_TranslucentRect(10, 20, 30, 40, 1, 2, 3, 4);
  Render_TranslucentRect(0, 50, 10, 50, 9, 9, 9, 9);  // empty: nothing
  Render_MenuRect(5, 6, 7, 8, 10, 20, 30);
  ScreenRect::FillTranslucent({100, 110, 120, 130}, 40, 50, 60, 70);
  Draw d = FlushOne();
  EXPECT_EQ(d.texture, nullptr);
  EXPECT_EQ(d.mode, TRANSLUCENCY_ADDITIVE);
  ASSERT_EQ(d.Quads().size(), 3u);
  EXPECT_EQ(d.Quads()[0], Rect(10, 20, 29, 39, 0, 0, 0, 0));
  EXPECT_EQ(d.Quads()[1], Rect(5, 6, 6, 7, 0, 0, 0, 0));
  EXPECT_EQ(d.Quads()[2], Rect(100, 110, 119, 129, 0, 0, 0, 0));
  EXPECT_EQ(d.Rgba(0), 0x01020304u);
  // Vertex 4 is the first corner of the second quad. Render_MenuRect takes no alpha, and its
  // colour comes out opaque.
  EXPECT_EQ(d.Rgba(4), 0x0A141EFFu);
  EXPECT_EQ(d.Rgba(8), 0x28323C46u);
}

TEST_F(Render2DTest, AdditiveHUDFlushesAndTestsDepthLessOrEqual) {
  Render_TranslucentRect(0, 0, 5, 5, 1, 1, 1, 1);
  // Overwrites the mode without flushing, so the rectangle is still pending and the additive mode
  // checked below must come from Render_BeginAdditiveHUD. The pending quad has to be drawn before
  // the depth test changes, or it would be drawn under the wrong test.
  RenderBatch.CurrentMode = TRANSLUCENCY_OPAQUE;
  Render_BeginAdditiveHUD();
  EXPECT_EQ(RenderBatch.CurrentMode, TRANSLUCENCY_ADDITIVE);
  EXPECT_EQ(Captured.events, (std::vector<std::string>{"draw", "depth LEQUAL"}));
}

// ------------------------------------------------------------- HUD text

TEST_F(Render2DTest, HUDStringAdvancesByTheWidthTableIncludingCodesAbove127) {
  FontWidthTable['A'] = 7;
  FontWidthTable['B'] = 0;  // overdrawn by the next character
  FontWidthTable[0xE9] = 5;
  // The literal is split because a hex escape takes as many hex digits as follow, and C is one.
  // The pen goes from 100 to 107 after 'A', stays there after the zero-width 'B', and reaches 112
  // after 0xE9. A width lookup through a signed char would read before the table for 0xE9.
  Render_HUDString("AB\xE9" "C", 100, 50, 0xFF102030);
  Render_HUDString(nullptr, 0, 0, 0xFFFFFFFF);
  Draw d = FlushOne();
  EXPECT_EQ(d.texture, Texture(FontImage));
  EXPECT_EQ(d.filter, FILTER_CONFIGURED);
  EXPECT_EQ(d.Quads(), (std::vector<Quad>{Glyph(100, 50, 'A'), Glyph(107, 50, 'B'), Glyph(107, 50, 0xE9),
                                          Glyph(112, 50, 'C')}));
  EXPECT_EQ(d.Rgba(0), 0x102030FFu);
}

TEST_F(Render2DTest, CentredTextStartsHalfItsWidthToTheLeft) {
  FontWidthTable['A'] = 7;
  FontWidthTable[0xC0] = 4;
  Render_HUDTextCentred("A\xC0", 100, 50, 0xFFFFFFFF);  // width 11: starts at 100 - 5
  // Queued behind the centred text with the same image, so one flush returns both. This one starts
  // exactly at its x of 200.
  Render_HUDTextLeft("A", 200, 60, 0xFFFFFFFF);
  std::vector<Quad> q = FlushOne().Quads();
  EXPECT_EQ(q, (std::vector<Quad>{Glyph(95, 50, 'A'), Glyph(102, 50, 0xC0), Glyph(200, 60, 'A')}));
}

TEST_F(Render2DTest, ClippedTopTextCutsTheTexelRowsAboveTheScreenEdgeExactly) {
  // 'A' (65) has its cell at texel row 32; cell column 16.
  struct Case {
    int y;
    Quad expected;
  };
  // Unclipped, the cell would run from y - 1 to y + 16. At y = -5 that is -6 to 11: the top moves
  // to 0 and v moves down by the same six rows, from 32 to 38, while the bottom edge and its v
  // stay. Moving the top alone would squash the glyph.
  const Case cases[] = {
      {0, Rect(19, 0, 36, 16, 16, 33, 33, 49)},   // one row (y - 1) above the edge
      {-5, Rect(19, 0, 36, 11, 16, 38, 33, 49)},  // six rows cut
      {-14, Rect(19, 0, 36, 2, 16, 47, 33, 49)},
  };
  for (const Case& c : cases) {
    Render_HUDStringClippedTop("A", 20, c.y, 0xFFFFFFFF);
    std::vector<Quad> q = FlushOne().Quads();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], c.expected) << c.y;
    // The cut keeps one texel per pixel: rows on screen = texel rows.
    EXPECT_EQ(q[0][2].y - q[0][0].y, q[0][2].v - q[0][0].v) << c.y;
  }
}

TEST_F(Render2DTest, VerticalTextIsTurnedAndReadsUpwards) {
  FontWidthTable['A'] = 7;
  // Starts from the other filter, so that nearest below is the text's own choice.
  RenderBatch.CurrentFilter = FILTER_CONFIGURED;
  Render_HUDTextVertical("AA", 100, 200, 0xFFFFFFFF);
  Draw d = FlushOne();
  EXPECT_EQ(d.filter, FILTER_NEAREST);
  // Along the glyph u grows as y falls, and v grows with x. The corners therefore cover 16 pixels
  // upwards for 16 texels of u and 17 pixels across for 17 texels of v.
  const Quad first = {Corner{92, 200, 16, 32}, Corner{92, 184, 32, 32}, Corner{109, 184, 32, 49},
                      Corner{109, 200, 16, 49}};
  Quad second = first;
  // The advance of 7 goes up the screen, so the second letter differs from the first in y alone.
  for (Corner& c : second) c.y -= 7;
  EXPECT_EQ(d.Quads(), (std::vector<Quad>{first, second}));
}

TEST_F(Render2DTest, ScaledTextGrowsTheCellsAndTheAdvance) {
  HudTextScale = 2 * ONE_FIXED;
  FontWidthTable['A'] = 7;
  Render_HUDStringCentredScaled("AA", 100, 50, 0xFFFFFFFF);  // 2 x 14 wide: starts at 86
  std::vector<Quad> q = FlushOne().Quads();
  // The one-pixel margin and the 17-pixel cell double with the text: the pen at 86 gives a left
  // edge of 84 and a right edge of 118. The second letter follows 2 * 7 = 14 pixels later, at 98.
  EXPECT_EQ(q, (std::vector<Quad>{Rect(84, 48, 118, 82, 16, 32, 33, 49), Rect(98, 48, 132, 82, 16, 32, 33, 49)}));
}

TEST_F(Render2DTest, SmallMenuTextAlignsAndAnswersItsStart) {
  FontWidthTable['A'] = 7;
  FontWidthTable[0xF0] = 6;
  struct Case {
    int format, alpha, start;
    uint32_t rgba;
  };
  // Format 0 starts at x, format 1 ends there and format 2 is centred on it. With a width of 7 + 6
  // = 13, the starts are 100, 100 - 13 = 87 and 100 - 6 = 94.
  const Case cases[] = {
      {0, 0x8000, 100, 0xFFFFFF80},
      {1, 0x10000, 87, 0xFFFFFFFF},   // 13 wide
      {2, 0x30000, 94, 0xFFFFFFFF},   // above 1.0: opaque
      {0, -5, 100, 0xFFFFFF00},       // below 0: clear
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hardware_RenderSmallMenuText("A\xF0", 100, 40, c.alpha, c.format), c.start) << c.format;
    Draw d = FlushOne();
    EXPECT_EQ(d.Quads()[0], Glyph(c.start, 40, 'A'));
    EXPECT_EQ(d.Rgba(0), c.rgba);
  }
  // Colour factors and alpha round differently: a factor of 0x8000 gives 0x7F here, while an alpha
  // of 0x8000 gave 0x80 in the table above. The start is 100 - 7 = 93, as format 1 ends the text
  // at x.
  EXPECT_EQ(Hardware_RenderSmallMenuText_Coloured("A", 100, 40, 0x4000, 1, ONE_FIXED, 0x8000, 3 * ONE_FIXED), 93);
  EXPECT_EQ(FlushOne().Rgba(0), 0xFF7FFF40u);  // factors above 1.0 stop at 255
  // Null text has no width, so even the centred format answers x unchanged, and the flush that
  // follows must find nothing queued.
  EXPECT_EQ(Hardware_RenderSmallMenuText(nullptr, 50, 40, ONE_FIXED, 2), 50);
  EXPECT_TRUE(Flush().empty());
}

TEST(SmallMenuTextDeathTest, UnknownFormatsEndTheProgramWithTheirMessage) {
  // The threadsafe style runs the test binary again for the child process instead of continuing
  // from a bare fork, which matters if other threads are running. The formats tried, 3 and -1, lie
  // just outside the valid 0 to 2.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Hardware_RenderSmallMenuText("A", 0, 0, 0, 3), testing::ExitedWithCode(1),
              testing::Eq("Hardware_RenderSmallMenuText: UNKNOWN TEXT FORMAT\n"));
  EXPECT_EXIT(Hardware_RenderSmallMenuText_Coloured("A", 0, 0, 0, -1, 0, 0, 0), testing::ExitedWithCode(1),
              testing::Eq("Hardware_RenderSmallMenuText_Coloured: UNKNOWN TEXT FORMAT\n"));
}

// --------------------------------------------------------- digit counter

TEST_F(Render2DTest, DigitCountersDrawUnitsTensHundredsFromTheSpeciesCells) {
  struct Case {
    int species, value;
    Fixed scale;
    std::vector<Quad> quads;  // units, tens, hundreds
  };
  // At scale 1.0 the digits are 14 x 22 and the right edge x + 21.
  const std::vector<Case> cases = {
      {0, 907, ONE_FIXED,
       {Rect(106, 50, 120, 72, 113, 81, 127, 103), Rect(91, 50, 105, 72, 1, 81, 15, 103),
        Rect(76, 50, 90, 72, 17, 105, 31, 127)}},
      {1, 98, ONE_FIXED,
       {Rect(106, 50, 120, 72, 1, 25, 15, 47), Rect(91, 50, 105, 72, 17, 25, 31, 47),
        Rect(76, 50, 90, 72, 1, 1, 15, 23)}},
      {2, 1234, ONE_FIXED,  // the last three digits
       {Rect(106, 50, 120, 72, 65, 1, 79, 23), Rect(91, 50, 105, 72, 49, 1, 63, 23),
        Rect(76, 50, 90, 72, 33, 1, 47, 23)}},
      {0, -7, ONE_FIXED,  // no sign cell: zero
       {Rect(106, 50, 120, 72, 1, 81, 15, 103), Rect(91, 50, 105, 72, 1, 81, 15, 103),
        Rect(76, 50, 90, 72, 1, 81, 15, 103)}},
      {0, 5, 2 * ONE_FIXED,  // 28 x 44, right edge x + 42
       {Rect(113, 50, 141, 94, 81, 81, 95, 103), Rect(84, 50, 112, 94, 1, 81, 15, 103),
        Rect(55, 50, 83, 94, 1, 81, 15, 103)}},
  };
  for (const Case& c : cases) {
    Kez.PlayerSpecies = c.species;
    HudTextScale = c.scale;
    // Set away from nearest in each round, since the previous counter left it there.
    RenderBatch.CurrentFilter = FILTER_CONFIGURED;
    Render_HUDDigits3(c.value, 100, 50, 0xFF5FB327);
    Draw d = FlushOne();
    EXPECT_EQ(d.texture, Texture(SheetImage)) << c.value;
    EXPECT_EQ(d.filter, FILTER_NEAREST) << c.value;
    EXPECT_EQ(d.Quads(), c.quads) << c.value;
    EXPECT_EQ(d.Rgba(0), 0x5FB327FFu);
  }
}

TEST_F(Render2DTest, ExtremeDigitValuesStayInsideTheDigitCells) {
  // INT32_MIN has no positive counterpart in 32 bits, so code that simply negated the value would
  // overflow on it. 999 and 1000 sit on either side of the three-digit limit.
  for (int value : {INT32_MIN, -1, 999, 1000, INT32_MAX}) {
    Render_HUDDigits3(value, 0, 0, 0xFFFFFFFF);
    for (const Quad& q : FlushOne().Quads()) {
      EXPECT_GE(q[0].u, 1) << value;
      EXPECT_LE(q[2].u, 127) << value;
      // These are the two cell rows that species 0 used in the counter cases above.
      EXPECT_TRUE(q[0].v == 81 || q[0].v == 105) << value;
    }
  }
}

// ----------------------------------------------------------- menu pieces

TEST_F(Render2DTest, MenuFrameIsEightPiecesOfTheFontImage) {
  Render_MenuFrame(100, 50, 200, 80, 0x8000);
  Draw d = FlushOne();
  EXPECT_EQ(d.texture, Texture(FontImage));
  EXPECT_EQ(d.filter, FILTER_NEAREST);
  // Corners are 6 x 6 and drawn one to one. The edges between them stretch a single texel line,
  // which is why their u or v does not change across the piece: the top edge covers 106 to 294 at
  // u 9. The order is top left, top, top right, right, left, bottom left, bottom, bottom right.
  const std::vector<Quad> expected = {
      Rect(100, 50, 106, 56, 1, 238, 7, 244),      Rect(106, 50, 294, 56, 9, 238, 9, 244),
      Rect(294, 50, 300, 56, 11, 238, 17, 244),    Rect(294, 56, 300, 124, 1, 246, 7, 246),
      Rect(100, 56, 106, 124, 1, 246, 7, 246),     Rect(100, 124, 106, 130, 1, 248, 7, 254),
      Rect(106, 124, 294, 130, 9, 238, 9, 244),    Rect(294, 124, 300, 130, 11, 248, 17, 254),
  };
  EXPECT_EQ(d.Quads(), expected);
  EXPECT_EQ(d.Rgba(0), 0xFFFFFF80u);

  // The panel takes no position: its frame is fixed at 10 to 630 across and 150 to 400 down,
  // checked by the first and last corner pieces. An alpha of 2.0 stops at 255.
  Render_MenuPanelFrame(2 * ONE_FIXED);
  d = FlushOne();
  EXPECT_EQ(d.Quads()[0], Rect(10, 150, 16, 156, 1, 238, 7, 244));
  EXPECT_EQ(d.Quads()[7], Rect(624, 394, 630, 400, 11, 248, 17, 254));
  EXPECT_EQ(d.Rgba(0), 0xFFFFFFFFu);
}

TEST_F(Render2DTest, SliderPiecesComeFromTheDigitSheet) {
  Render_MenuSliderBar(100, 50, ONE_FIXED);
  Render_MenuSliderKnob(150, 53, 0x4000);
  Draw d = FlushOne();
  EXPECT_EQ(d.texture, Texture(SheetImage));
  EXPECT_EQ(d.filter, FILTER_NEAREST);
  // The bar is 217 x 11: two end pieces 2 pixels wide, then a top and a bottom line stretched from
  // the one texel at (5, 77). The knob comes last, 9 x 5 at its own position, so its alpha is read
  // at vertex 16.
  const std::vector<Quad> expected = {
      Rect(100, 50, 102, 61, 1, 68, 3, 79),   Rect(315, 50, 317, 61, 7, 68, 9, 79),
      Rect(102, 50, 315, 52, 5, 77, 5, 77),   Rect(102, 59, 315, 61, 5, 77, 5, 77),
      Rect(150, 53, 159, 58, 11, 74, 20, 79),
  };
  EXPECT_EQ(d.Quads(), expected);
  EXPECT_EQ(d.Rgba(0), 0xFFFFFFFFu);
  EXPECT_EQ(d.Rgba(16), 0xFFFFFF40u);
}

// -------------------------------------------------- full-screen effects

TEST_F(Render2DTest, ScreenOverlayAlphaSaturatesInsteadOfWrapping) {
  struct Case {
    Fixed fade;
    uint32_t colour;
    uint32_t rgba;
  };
  // The colour's own alpha is raised by (1.0 - fade) * 255, rounded down, and the sum is held to
  // 255. A fade of 0xC000 leaves a quarter, 63, and 16 + 63 = 79 is 0x4F. Negative fades must also
  // saturate, and fades beyond 1.0 must not take anything away.
  const Case cases[] = {
      {0x8000, 0xFFFFFFFF, 0xFFFFFFFF},  // 255 + 127 stops at 255
      {0, 0x00000000, 0x000000FF},
      {0x8000, 0x00102030, 0x1020307F},
      {0xC000, 0x10000000, 0x0000004F},  // 16 + 63
      {0x10000, 0x40ABCDEF, 0xABCDEF40},  // from 1.0 up nothing is added
      {0x7FFFFFFF, 0x12000000, 0x00000012},
      {-0x10000, 0x00000000, 0x000000FF},
  };
  for (const Case& c : cases) {
    Render_ScreenOverlay(c.fade, c.colour);
    Draw d = FlushOne();
    EXPECT_EQ(d.Rgba(0), c.rgba) << std::hex << c.fade << " " << c.colour;
    EXPECT_EQ(d.texture, nullptr);
    EXPECT_EQ(d.mode, TRANSLUCENCY_ALPHA_BLEND);
    EXPECT_EQ(d.vertices[0].x, -1.0f);
    EXPECT_EQ(d.vertices[0].y, -1.0f);
    EXPECT_EQ(d.vertices[2].x, 1.0f);
    EXPECT_EQ(d.vertices[2].y, 1.0f);
    EXPECT_EQ(d.vertices[0].z, -1.0f);
    EXPECT_EQ(d.triangles, (std::vector<Tri>{{0, 2, 3}, {0, 1, 2}}));
  }
}

// The texture coordinates of the four corners.
std::vector<std::pair<float, float>> UVs(const Draw& d) {
  std::vector<std::pair<float, float>> uv;
  for (const BatchVertex& v : d.vertices) uv.push_back({v.u, v.v});
  return uv;
}

TEST_F(Render2DTest, TwoPassOverlaysTurnTheirSquaresWithTheClock) {
  // The clock is divided by 8 to get the angle, and 4096 angle units make a full turn, so this
  // gives 1024. The second pass turns the other way from a start of 800: 800 - 1024 = -224, which
  // the mask wraps to 3872.
  ElapsedTimeUnits = 1024 * 8;  // first pass a quarter turn; second (800 - 1024) & 4095
  Kez.PlayerSpecies = 1;        // the Vorrak's green
  Render_ColourFlashOverlay(200);
  // The two passes need different modes, so they cannot share a draw, and Flush returns both in
  // drawing order.
  std::vector<Draw> d = Flush();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].mode, TRANSLUCENCY_DARKEN);
  EXPECT_EQ(d[1].mode, TRANSLUCENCY_ADDITIVE);
  // The darkening pass uses the complement of the species colour, and the additive pass the colour
  // itself. Both carry the argument 200, 0xC8, as alpha.
  EXPECT_EQ(d[0].Rgba(0), 0xFF00FFC8u);
  EXPECT_EQ(d[1].Rgba(0), 0x00FF00C8u);
  for (const Draw& pass : d) {
    EXPECT_EQ(pass.texture, Texture(FxImage));
    EXPECT_EQ(pass.filter, FILTER_CONFIGURED);
  }
  // A quarter turn: corner (X, Y) takes centre + (-Y, X) / 16.
  const float h = 1.0f / 16;
  std::vector<std::pair<float, float>> quarter = {
      {0.875f + h, 0.375f - h}, {0.875f + h, 0.375f + h}, {0.875f - h, 0.375f + h}, {0.875f - h, 0.375f - h}};
  std::vector<std::pair<float, float>> got = UVs(d[0]);
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(got[i].first, quarter[i].first, 1e-4) << i;
    EXPECT_NEAR(got[i].second, quarter[i].second, 1e-4) << i;
  }
  // 3872 = a turn less 224 units.
  const double a = 2 * M_PI * 3872 / 4096;
  const float c = (float)(std::cos(a) / 16), s = (float)(std::sin(a) / 16);
  got = UVs(d[1]);
  // The first corner is (-1, -1). Turned by the angle it becomes (-cos + sin, -sin - cos), scaled
  // by 1/16 and added to the centre (0.875, 0.375).
  EXPECT_NEAR(got[0].first, 0.875f - c + s, 1e-4);
  EXPECT_NEAR(got[0].second, 0.375f - s - c, 1e-4);

  ElapsedTimeUnits = 0;
  Render_InvertMultiplyOverlay();
  d = Flush();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].mode, TRANSLUCENCY_INVERT);
  EXPECT_EQ(d[1].mode, TRANSLUCENCY_MULTIPLY);
  EXPECT_EQ(d[0].Rgba(0), 0xFFFFFFFFu);
  got = UVs(d[0]);  // no turn: corner (-1, -1) at centre - (1, 1) / 16
  EXPECT_NEAR(got[0].first, 0.375f - h, 1e-6);
  EXPECT_NEAR(got[0].second, 0.375f - h, 1e-6);
}

TEST_F(Render2DTest, OnTopOverlaysSwitchTheDepthTestForTheirQuadAlone) {
  Render_TranslucentRect(0, 0, 5, 5, 1, 1, 1, 1);  // pending: drawn before the switch
  Render_StaticOverlay(77);
  // The pending rectangle must be drawn under the old test, and LEQUAL must be back after the
  // overlay, or later drawing would ignore depth.
  EXPECT_EQ(Captured.events, (std::vector<std::string>{"draw", "depth ALWAYS", "draw", "depth LEQUAL"}));
  Draw d = Captured.draws.at(1);
  EXPECT_EQ(d.texture, Texture(StaticImg));
  EXPECT_EQ(d.mode, TRANSLUCENCY_ADDITIVE);
  EXPECT_EQ(d.Rgba(0), 0xFFFFFF4Du);
  // This depth is at the far end, unlike the -1.0 of the noise and fade overlays, so the quad
  // relies on the ALWAYS test to show over the scene.
  EXPECT_EQ(d.vertices[0].z, 1.0f);
  // The whole texture from a random offset of whole 1/256 steps.
  EXPECT_FLOAT_EQ(d.vertices[2].u - d.vertices[0].u, 1.0f);
  // Subtracted the other way round from u, because v falls from the first corner to the third.
  EXPECT_FLOAT_EQ(d.vertices[0].v - d.vertices[2].v, 1.0f);
  EXPECT_FLOAT_EQ(d.vertices[0].u * 256, std::floor(d.vertices[0].u * 256));

  // Empties the capture so that the event list below holds the next two overlays alone. Each of
  // them switches the depth test and restores it, even back to back.
  Captured = Capture{};
  Render_PulseOverlay(0.5f);  // b = 0.6 x 128
  Render_InvertScreen();
  EXPECT_EQ(Captured.events, (std::vector<std::string>{"depth ALWAYS", "draw", "depth LEQUAL", "depth ALWAYS", "draw",
                                                       "depth LEQUAL"}));
  d = Captured.draws.at(0);
  EXPECT_EQ(d.texture, Texture(NumbersImage));
  EXPECT_EQ(d.mode, TRANSLUCENCY_ALPHA_BLEND);
  EXPECT_EQ(d.Rgba(0), 0xFFFFFF60u);
  // The half-width of 76.8 about the middle of a 256-texel image gives u from 0.2 to 0.8. The
  // pulse moves u alone, and v stays at 1.0 in the four corners.
  const float bottom = (128 + 76.8f) / 256, top = (128 - 76.8f) / 256;
  std::vector<std::pair<float, float>> got = UVs(d);
  EXPECT_NEAR(got[0].first, bottom, 1e-5);
  EXPECT_NEAR(got[1].first, bottom, 1e-5);
  EXPECT_NEAR(got[2].first, top, 1e-5);
  EXPECT_NEAR(got[3].first, top, 1e-5);
  for (auto& uv : got) EXPECT_EQ(uv.second, 1.0f);
  d = Captured.draws.at(1);
  EXPECT_EQ(d.texture, nullptr);
  EXPECT_EQ(d.mode, TRANSLUCENCY_INVERT);
}

TEST_F(Render2DTest, NoiseIsTheBurnImageInTheVisionTint) {
  VisionOverlayColour = 0x20C040;
  Render_NoiseOverlay();
  Draw d = FlushOne();
  EXPECT_EQ(d.texture, Texture(BurnImg));
  EXPECT_EQ(d.mode, TRANSLUCENCY_ADDITIVE);
  // The tint's top byte is zero, so the alpha of 0x80 comes from the overlay and not from the
  // colour.
  EXPECT_EQ(d.Rgba(0), 0x20C04080u);
  EXPECT_EQ(d.vertices[0].z, -1.0f);
}

TEST_F(Render2DTest, EffectsWithoutTheirImagesDrawUntextured) {
  // With -1 as the image number the effects must still draw, but with no texture. The check that
  // draws exist keeps the loop below from passing on an empty list.
  ParticleFxImage = BurnImage = StaticImage = VorrNumbersImage = -1;
  Render_ColourFlashOverlay(255);
  Render_NoiseOverlay();
  Render_StaticOverlay(255);
  Render_PulseOverlay(1.0f);
  std::vector<Draw> d = Flush();
  ASSERT_FALSE(d.empty());
  for (const Draw& pass : d) EXPECT_EQ(pass.texture, nullptr);
}

// ------------------------------------------------------------ brightness

TEST(BrightnessTableTest, LevelsShapeTheDarksAndKeepTheEnds) {
  // Level 128 is the neutral one, where each entry equals its index.
  SetGammaLevel(128);
  for (int i = 0; i < 256; i++) ASSERT_EQ(BrightnessTable[i], i) << i;
  struct Case {
    int level, at64, at128;
  };
  // Lower levels darken and higher ones brighten, more strongly in the darks: level 224 lifts 64
  // by 36 but 128 by just 13.
  for (const Case& c : {Case{32, 37, 112}, Case{224, 100, 141}}) {
    SetGammaLevel(c.level);
    EXPECT_EQ(BrightnessLevel, c.level);
    EXPECT_EQ(BrightnessTable[64], c.at64) << c.level;
    EXPECT_EQ(BrightnessTable[128], c.at128) << c.level;
  }
  for (int level = 0; level <= 255; level++) {
    SetGammaLevel(level);
    ASSERT_EQ(BrightnessTable[0], 0) << level;
    ASSERT_EQ(BrightnessTable[255], 255) << level;
  }
  for (int level : {INT32_MIN, -100000, 100000, INT32_MAX}) SetGammaLevel(level);  // no overflow
}

TEST(BrightnessTableTest, UpdateRebuildsOnlyWhenTheLevelChanged) {
  SetGammaLevel(32);
  // SetGammaLevel has already built the table for 32, so the update must see no change and leave
  // the mark in place.
  BrightnessTable[64] = 1;  // a mark the rebuild would overwrite
  UpdateGammaTable();
  EXPECT_EQ(BrightnessTable[64], 1);
  // Changes the level behind SetGammaLevel's back, which leaves the table out of date until the
  // update rebuilds it. Entry 64 then holds 100, the same as after SetGammaLevel(224), and the
  // second mark shows that the new level was remembered.
  BrightnessLevel = 224;
  UpdateGammaTable();
  EXPECT_EQ(BrightnessTable[64], 100);
  BrightnessTable[64] = 1;
  UpdateGammaTable();
  EXPECT_EQ(BrightnessTable[64], 1);
  SetGammaLevel(128);
}

TEST_F(Render2DTest, GammaRampIsOneStripOfBarsColouredThroughTheTable) {
  SetGammaLevel(32);
  Render_GammaRamp(100, 200, ONE_FIXED, ONE_FIXED / 2, 0);
  Draw d = FlushOne();
  EXPECT_EQ(d.texture, nullptr);
  EXPECT_EQ(d.mode, TRANSLUCENCY_OPAQUE);
  // The 256 bars have a top and a bottom vertex each, giving 512. As a strip, each vertex after
  // the first two adds a triangle, giving 510.
  ASSERT_EQ(d.vertices.size(), 512u);
  ASSERT_EQ(d.triangles.size(), 510u);
  EXPECT_EQ(d.triangles[0], (Tri{0, 1, 2}));
  EXPECT_EQ(d.triangles[1], (Tri{1, 2, 3}));
  EXPECT_EQ(d.triangles[509], (Tri{509, 510, 511}));
  for (int i : {0, 64, 128, 255}) {
    const BatchVertex& top = d.vertices[2 * i];
    const BatchVertex& bottom = d.vertices[2 * i + 1];
    // Undoes the mapping of a 640 x 480 screen to -1 to 1, with y pointing up. Bar i stands at i *
    // 640 / 255, so bar 128 is at 321 and bar 255 reaches the right edge at 640.
    EXPECT_EQ(std::lround(top.x * 320 + 320), i * 640 / 255) << i;
    EXPECT_EQ(std::lround(240 - top.y * 240), 100);
    EXPECT_EQ(std::lround(240 - bottom.y * 240), 200);
    const uint32_t t = BrightnessTable[i];
    // Red is the full table value, green half of it and blue zero, after the three factors. For
    // bar 64 at level 32 the table holds 37, so the colour is 0x251200FF.
    EXPECT_EQ(d.Rgba(2 * i), t << 24 | (t >> 1) << 16 | 0xFF) << i;
  }
  SetGammaLevel(128);
}

TEST_F(Render2DTest, GammaRampFlushesOnlyWhenItWouldNotFit) {
  struct Case {
    int vertices, triangles;
    bool flushed;
  };
  // The ramp adds 512 vertices and 510 triangles, and either count reaching 2048 forces a flush.
  // 1535 + 512 = 2047 and 1537 + 510 = 2047 still fit, while one more of either does not.
  const Case cases[] = {{1535, 1, false}, {1536, 1, true}, {1, 1537, false}, {1, 1538, true}};
  for (const Case& c : cases) {
    Render_EmptyBatch();
    RenderBatch.VertexCount = c.vertices;
    RenderBatch.TriangleCount = c.triangles;
    // The ramp draws opaque, so starting in that mode keeps a mode change from causing the flush.
    RenderBatch.CurrentMode = TRANSLUCENCY_OPAQUE;
    Render_GammaRamp(0, 10, ONE_FIXED, ONE_FIXED, ONE_FIXED);
    EXPECT_EQ(!Captured.draws.empty(), c.flushed) << c.vertices << "/" << c.triangles;
    EXPECT_LT(RenderBatch.VertexCount, BatchCapacity);
    EXPECT_LT(RenderBatch.TriangleCount, BatchCapacity);
    Captured = Capture{};
    // The counts were made up, so what is left is thrown away before it can be drawn as real
    // vertices.
    Render_EmptyBatch();
  }
}

}  // namespace
